#include "engine/action_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/action_table.h"
#include "engine/output_naming.h"
#include "engine/output_options.h"
#include "engine/settings_store.h"
#include "image/profile_conversion.h"
#include "image/resample.h"
#include "io/format_registry.h"
#include "platform/error.h"

namespace quillmere {

int ActionCaptionKey(const std::string& action) {
    const TAction* found = FindAction(action);
    return found != nullptr ? found->CaptionKey : -1;
}

namespace {

/// A width or size field as the runner meets it: decimal digits that make a 32-bit number.
/// The fields accept digits only, so a sign or anything else is not a valid width.
std::optional<std::int32_t> DecimalField(const std::string& text) {
    if (!text.empty() && text[0] == '-') {
        return std::nullopt;
    }
    return DecimalInteger(text);
}

TResizeTarget PresetSize(TResizeResolution resolution) {
    switch (resolution) {
        case rrUHD:
            return {3840, 2160};
        case rrFullHD:
            return {1920, 1080};
        case rrHDReady:
            return {1280, 720};
        case rr1024:
            return {1024, 768};
        case rr640:
        case rrCustom:
        case rrPercent:
            break;
    }
    return {640, 480};
}

bool IsAtAngleWhereRateCounts(std::int32_t degrees) {
    const std::int32_t folded = std::abs(degrees) % 180;
    return folded == 45 || folded == 135;
}

}  // namespace

TResizeTarget ResizeTargetFor(const TResizeSettings& settings, std::int32_t imageWidth,
                              std::int32_t imageHeight) {
    const bool exchange = settings.Portrait == rpSwitch;
    if (settings.Resolution == rrPercent) {
        const auto scaled = [percent = std::clamp(settings.Percent, 1, 1000)](std::int32_t side) {
            return std::max<std::int32_t>(
                1, static_cast<std::int32_t>(std::lround(double(side) * percent / 100.0)));
        };
        return {scaled(imageWidth), scaled(imageHeight)};
    }
    if (settings.Resolution != rrCustom) {
        const TResizeTarget preset = PresetSize(settings.Resolution);
        if (exchange && imageHeight > imageWidth) {
            return {preset.Height, preset.Width};
        }
        return preset;
    }
    const std::optional<std::int32_t> cw = DecimalField(settings.CustomWidth);
    const std::optional<std::int32_t> ch = DecimalField(settings.CustomHeight);
    if (!cw || !ch) {
        throw EQmError("ErrorInvalidImageSize", "\"%1 x %2\" is not a valid image size",
                       {settings.CustomWidth, settings.CustomHeight});
    }
    const bool opposite =
        (*cw > *ch && imageHeight > imageWidth) || (*ch > *cw && imageWidth > imageHeight);
    if (exchange && opposite) {
        return {*ch, *cw};
    }
    return {*cw, *ch};
}

void ApplyRotate(TImageProc& proc, const TRotateSettings& settings) {
    const double angle = -static_cast<double>(settings.Degrees);
    // Quarter turns move 16-bit samples as they are; other angles are interpolated in 8 bits
    // only, so deep images are reduced once, here.
    TQmBitmap& turned = *proc.AttachedIEBitmap();
    const bool deep = turned.PixelFormat() == qm48RGB || turned.PixelFormat() == qm16g;
    if (deep && settings.Degrees % 90 != 0) {
        turned.SetPixelFormat(qm24RGB);
    }
    if (settings.Mode == rmFillBorders) {
        proc.Rotate(angle, qmrBicubic, settings.FillColor);
        return;
    }
    // Crop mode passes the fill colour's value as the document ratio. That ratio only counts at
    // 45 and 135 degrees, where a colour value would give a sliver or no crop at all; there the
    // picture's own proportions are the document's.
    const TQmBitmap& image = *proc.AttachedIEBitmap();
    const double rate = IsAtAngleWhereRateCounts(settings.Degrees) && image.Height() > 0
                            ? static_cast<double>(image.Width()) / image.Height()
                            : static_cast<double>(settings.FillColor);
    // Where the crop cannot hide every corner, the corners take the user's fill colour.
    proc.SetBackground(settings.FillColor);
    proc.RotateAndCrop(angle, qmrBicubic, rate, qmcaSkewedDocument);
}

void ApplyColorCurve(TQmBitmap& image, const TColorCurveSettings& settings) {
    settings.Curve.ApplyCurve(image);
}

void ApplyAdjustBCS(TImageProc& proc, const TAdjustBCSSettings& settings) {
    proc.AdjustBrightnessContrastSaturation(settings.Brightness, settings.Contrast,
                                            settings.Saturation);
}

namespace {

/// A fill that is not fully opaque needs an alpha channel to show: an image without one gets one
/// (opaque where it has pixels), as a true-colour image, since the fill's colour and its
/// transparency are then merged or written as true colour anyway.
void PrepareTranslucentFill(TQmBitmap& image, std::int32_t alpha) {
    if (alpha >= 255 || image.HasAlphaChannel()) {
        return;
    }
    if (image.PixelFormat() != qm24RGB) {
        image.SetPixelFormat(qm24RGB);
    }
    image.AlphaChannel();
}

}  // namespace

bool ApplyCutBorders(TQmBitmap& image, const TCutBordersSettings& settings) {
    const std::optional<std::int32_t> top = DecimalField(settings.Top);
    const std::optional<std::int32_t> bottom = DecimalField(settings.Bottom);
    const std::optional<std::int32_t> left = DecimalField(settings.Left);
    const std::optional<std::int32_t> right = DecimalField(settings.Right);
    if (!top || !bottom || !left || !right) {
        return false;
    }
    // 64-bit sums: two widths near the 32-bit limit must not wrap into a "valid" remainder.
    const std::int64_t restHeight = std::int64_t{image.Height()} - *top - *bottom;
    const std::int64_t restWidth = std::int64_t{image.Width()} - *left - *right;
    if (restHeight <= 0 || restWidth <= 0) {
        return false;
    }
    const double background = settings.FillColor;
    const std::int32_t alpha = std::clamp(settings.FillOpacity, 0, 255);
    image.Resize(-*left, -*top, -*right, -*bottom, background, alpha);
    if (settings.Mode == cbFill) {
        PrepareTranslucentFill(image, alpha);
        image.Resize(*left, *top, *right, *bottom, background, alpha);
    }
    return true;
}

namespace {

/// The size cover mode scales an image to: the box's limiting side exactly, the other at
/// least as long as the box; nothing when the image stays as it is (never enlarged without
/// `enlarge`).
std::optional<TResizeTarget> CoverSize(const TResizeTarget& box, std::int32_t imageWidth,
                                       std::int32_t imageHeight, bool enlarge) {
    const double width = imageWidth;
    const double height = imageHeight;
    const double scale = std::max(box.Width / width, box.Height / height);
    if (!(scale < 1 || (enlarge && scale > 1))) {
        return std::nullopt;
    }
    const bool widthLimits = box.Width / width >= box.Height / height;
    const auto newWidth =
        widthLimits ? box.Width
                    : std::max(box.Width, static_cast<std::int32_t>(std::lround(width * scale)));
    const auto newHeight =
        widthLimits ? std::max(box.Height, static_cast<std::int32_t>(std::lround(height * scale)))
                    : box.Height;
    return TResizeTarget{newWidth, newHeight};
}

/// The size fit, fill and stretch scale an image to; nothing when it stays as it is.
std::optional<TResizeTarget> BoxSize(const TResizeSettings& settings, const TResizeTarget& box,
                                     std::int32_t imageWidth, std::int32_t imageHeight) {
    if (box.Width == imageWidth && box.Height == imageHeight) {
        return std::nullopt;
    }
    const TQmResampleSize size = QmResolveResampleSize(imageWidth, imageHeight, box.Width,
                                                       box.Height, settings.Mode != rmStretch);
    const bool smaller = size.fWidth < imageWidth && size.fHeight < imageHeight;
    if (!settings.Upsampling && !smaller) {
        return std::nullopt;
    }
    return TResizeTarget{size.fWidth, size.fHeight};
}

/// Cuts what lies outside the box, evenly from both sides.
void CutToBox(TQmBitmap& image, const TResizeTarget& box) {
    const std::int32_t extraWidth = std::max(0, image.Width() - box.Width);
    const std::int32_t extraHeight = std::max(0, image.Height() - box.Height);
    if (extraWidth > 0 || extraHeight > 0) {
        image.Resize(-(extraWidth / 2), -(extraHeight / 2), -(extraWidth - extraWidth / 2),
                     -(extraHeight - extraHeight / 2), 0, 255);
    }
}

/// What follows the scaling: cover cuts the overflow, fill puts a smaller image on a canvas of
/// the box's size.
void FinishResize(TQmBitmap& image, const TResizeSettings& settings, const TResizePlan& plan) {
    if (settings.Mode == rmCover) {
        CutToBox(image, plan.Box);
        return;
    }
    if (settings.Mode == rmFill &&
        (image.Width() < plan.Box.Width || image.Height() < plan.Box.Height)) {
        const std::int32_t alpha = std::clamp(settings.FillOpacity, 0, 255);
        PrepareTranslucentFill(image, alpha);
        image.Resize(plan.Box.Width, plan.Box.Height, settings.FillColor, alpha, qmhCenter,
                     qmvCenter);
    }
}

}  // namespace

TResizePlan PlanResize(const TResizeSettings& settings, std::int32_t imageWidth,
                       std::int32_t imageHeight, const std::optional<TResizeTarget>& wholeSize) {
    const TResizeTarget whole = wholeSize.value_or(TResizeTarget{imageWidth, imageHeight});
    TResizePlan plan;
    plan.Box = ResizeTargetFor(settings, whole.Width, whole.Height);
    plan.Filter = settings.Bicubic ? rfLanczos3 : rfFastLinear;
    plan.Scaled = settings.Mode == rmCover
                      ? CoverSize(plan.Box, whole.Width, whole.Height, settings.Upsampling)
                      : BoxSize(settings, plan.Box, whole.Width, whole.Height);
    if (!plan.Scaled) {
        plan.Scaled = whole;  // a smaller read is brought back to the whole image's size
    }
    if (plan.Scaled->Width == imageWidth && plan.Scaled->Height == imageHeight) {
        plan.Scaled.reset();  // scaling to its own size leaves an image as it is
    }
    return plan;
}

bool ApplyResize(TQmBitmap& image, const TResizeSettings& settings,
                 const std::optional<TResizeTarget>& wholeSize) {
    try {
        const TResizePlan plan = PlanResize(settings, image.Width(), image.Height(), wholeSize);
        if (plan.Scaled) {
            image.Resample(plan.Scaled->Width, plan.Scaled->Height, plan.Filter, false, false);
        }
        FinishResize(image, settings, plan);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool FinishResizeScaledOnLoad(TQmBitmap& image, const TResizeSettings& settings,
                              const TResizePlan& plan) {
    try {
        FinishResize(image, settings, plan);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void ApplyMirror(TImageProc& proc, const TMirrorSettings& settings) {
    if (settings.Horizontally) {
        proc.Flip(fdHorizontal);
    }
    if (settings.Vertically) {
        proc.Flip(fdVertical);
    }
}

void ApplySharpenBlur(TImageProc& proc, const TSharpenBlurSettings& settings) {
    if (settings.Strength < 0) {
        proc.Sharpen(-settings.Strength, 4);
    } else {
        proc.Blur(settings.Strength / 20.0);
    }
}

bool ApplyAction(TQmBitmap& image, TImageProc& proc, const std::string& action,
                 const TBatchJob& job) {
    const TAction* found = FindAction(action);
    return found == nullptr || found->Apply(image, proc, job);
}

namespace {

// The 16-colour result is a qm8p image; the write recomputes the bit depth from its pixel format,
// so it is stored with 8 bits per sample although BitsPerSample says 4 here.
void PrepareColorDepth(TQmBitmap& image, const TImageProc& proc, TColorDepth depth) {
    TQmIOParams& params = *image.Params();
    switch (depth) {
        case cdStandard:
            return;
        case cdTrueColor:
            image.SetPixelFormat(qm24RGB);
            return;
        case cd256Colors:
            image.SetPixelFormat(qm24RGB);
            proc.ConvertTo(qm8p, qmptFixedHalftone256, qmdtOrdered8x8, false);
            params.BitsPerSample = 8;
            params.SamplesPerPixel = 1;
            return;
        case cd16Colors:
            image.SetPixelFormat(qm24RGB);
            proc.ConvertTo(16, qmDithering);
            params.BitsPerSample = 4;
            params.SamplesPerPixel = 1;
            return;
        case cdMonochrome:
            image.SetPixelFormat(qm1g);
            return;
    }
}

/// A format without an alpha channel gets the image merged onto white first, as the JPEG writer
/// does for its own, so that what was transparent shows as white instead of as whatever colour
/// the transparent pixels hold.
void MergeAlphaWhereFormatHasNone(TQmBitmap& image, const TFormatRecord& format) {
    if (image.HasAlphaChannel() && format.Writer.Alpha == TAlphaOutput::MergedOnWhite) {
        if (image.PixelFormat() != qm24RGB) {
            image.SetPixelFormat(qm24RGB);
        }
        image.RemoveAlphaChannel(true, RGBToColor(255, 255, 255));
    }
}

bool KeepModeSwitchOn(TKeepModeSwitch which, const TDestinationSettings& destination) {
    switch (which) {
        case TKeepModeSwitch::Quality:
            return destination.KeepModeJPEGQuality;
        case TKeepModeSwitch::Compression:
            return destination.KeepModePNGCompression;
        case TKeepModeSwitch::None:
            break;
    }
    return false;
}

}  // namespace

void PrepareKeepModeOutput(TQmBitmap& image, const TDestinationSettings& destination) {
    const TFormatRecord* format = FormatRecordOf(image.FileType());
    if (format == nullptr) {
        return;
    }
    MergeAlphaWhereFormatHasNone(image, *format);
    if (format->TakeQuality != nullptr && KeepModeSwitchOn(format->Writer.KeepMode, destination)) {
        format->TakeQuality(destination, *image.Params());
    }
}

void PrepareOutput(TQmBitmap& image, TImageProc& proc, const TDestinationSettings& destination) {
    const TFormatRecord* format = OutputFormatAt(destination.FormatIndex);
    if (format == nullptr) {
        throw EQmError("Unknown output format " + std::to_string(destination.FormatIndex));
    }
    TQmIOParams& params = *image.Params();
    // A file that cannot name its colour profile shows its numbers as sRGB, so a tagged image
    // is converted to sRGB first (before any colour reduction picks its palette).
    if (!format->Writer.ColorProfile && ConvertToSRGB(image, params.InputICCProfile)) {
        params.InputICCProfile.Clear();
        image.ColorProfile().Clear();
    }
    MergeAlphaWhereFormatHasNone(image, *format);
    image.SetDefaultDitherMethod(MonoDitherMethod(destination));
    PrepareColorDepth(image, proc, destination.Colors);
    image.SetFileType(format->FileType);
    if (format->TakeQuality != nullptr) {
        format->TakeQuality(destination, params);
    }
}

void PrepareForSaving(TQmBitmap& image, const TDestinationSettings& destination) {
    if (destination.KeepMode) {
        PrepareKeepModeOutput(image, destination);
    } else if (destination.NewExtension) {
        TImageProc proc = TImageProc::CreateFromBitmap(&image);
        PrepareOutput(image, proc, destination);
    }
    ApplyOutputOptions(image, destination);
}

}  // namespace quillmere
