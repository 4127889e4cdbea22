#include "engine/action_pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "engine/action_table.h"
#include "engine/output_naming.h"
#include "engine/settings_store.h"
#include "image/profile_conversion.h"
#include "io/file_types.h"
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
        throw EQmError("\"" + settings.CustomWidth + " x " + settings.CustomHeight +
                       "\" is not a valid image size");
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
    settings.Curve->ApplyCurve(image);
}

void ApplyAdjustBCS(TImageProc& proc, const TAdjustBCSSettings& settings) {
    proc.AdjustBrightnessContrastSaturation(settings.Brightness, settings.Contrast,
                                            settings.Saturation);
}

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
        image.Resize(*left, *top, *right, *bottom, background, alpha);
    }
    return true;
}

bool ApplyResize(TQmBitmap& image, const TResizeSettings& settings) {
    const TResizeTarget target = ResizeTargetFor(settings, image.Width(), image.Height());
    const TResampleFilter filter = settings.Bicubic ? rfLanczos3 : rfFastLinear;
    try {
        image.Resample(target.Width, target.Height, filter, settings.Mode != rmStretch,
                       !settings.Upsampling);
        if (settings.Mode == rmFill &&
            (image.Width() < target.Width || image.Height() < target.Height)) {
            image.Resize(target.Width, target.Height, settings.FillColor,
                         std::clamp(settings.FillOpacity, 0, 255), qmhCenter, qmvCenter);
        }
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

TQmIOPNGFilter PNGFilterFor(std::int32_t compression) {
    if (compression >= 8) {
        return qmPNG_FILTER_ALL;
    }
    return compression >= 6 ? qmPNG_FILTER_PAETH : qmPNG_FILTER_NONE;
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

bool CarriesColorProfile(std::int32_t fileType) {
    return fileType == qmftJPEG || fileType == qmftPNG || fileType == qmftTIFF ||
           fileType == qmftPSD || fileType == qmftWEBP;
}

}  // namespace

void PrepareKeepModeOutput(TQmBitmap& image, const TDestinationSettings& destination) {
    TQmIOParams& params = *image.Params();
    if (destination.KeepModeJPEGQuality && image.FileType() == qmftJPEG) {
        params.JPEG_Quality = std::clamp(destination.JPEGQuality, 0, 100);
    }
    if (destination.KeepModePNGCompression && image.FileType() == qmftPNG) {
        params.PNG_Compression = std::clamp(destination.PNGCompression, 0, 9);
        params.PNG_Filter = PNGFilterFor(params.PNG_Compression);
    }
}

void PrepareOutput(TQmBitmap& image, TImageProc& proc, const TDestinationSettings& destination) {
    const TOutputFormat* format = OutputFormatAt(destination.FormatIndex);
    if (format == nullptr) {
        throw EQmError("Unknown output format " + std::to_string(destination.FormatIndex));
    }
    TQmIOParams& params = *image.Params();
    // A file that cannot name its colour profile shows its numbers as sRGB, so a tagged image
    // is converted to sRGB first (before any colour reduction picks its palette).
    if (!CarriesColorProfile(format->FileType) && ConvertToSRGB(image, params.InputICCProfile)) {
        params.InputICCProfile.Clear();
        image.ColorProfile().Clear();
    }
    PrepareColorDepth(image, proc, destination.Colors);
    image.SetFileType(format->FileType);
    if (destination.FormatIndex == 2) {
        params.JPEG_Quality = std::clamp(destination.JPEGQuality, 0, 100);
    } else if (format->FileType == qmftWEBP) {
        params.WebP_Quality = std::clamp(destination.JPEGQuality, 0, 100);
        params.WebP_Lossless = destination.WebPLossless;
    } else if (destination.FormatIndex == 5) {
        params.PNG_Compression = std::clamp(destination.PNGCompression, 0, 9);
        params.PNG_Filter = PNGFilterFor(params.PNG_Compression);
    }
}

}  // namespace quillmere
