// TQmBitmap::Resample and the engine that chooses the resampling method by filter and pixel
// format.
#include "image/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "image/canvas.h"
#include "image/fast_linear_resampler.h"
#include "image/global_settings.h"
#include "image/interpolating_resampler.h"
#include "image/one_bit_resampler.h"
#include "image/resample_kernels.h"
#include "image/separable_resampler.h"
#include "platform/processor_info.h"

namespace quillmere {

namespace {

// Clamps before the cast, so that huge or infinite values convert without overflow; the range is
// symmetric, plus or minus 2147483647.
std::int32_t ClampToSize(double value) {
    return static_cast<std::int32_t>(std::clamp(value, -2147483647.0, 2147483647.0));
}

std::int32_t ClampToSize(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN + 1, INT32_MAX));
}

// std::nearbyint in the default rounding mode rounds halves to even: 2.5 gives 2, and 3.5 gives 4.
std::int32_t RoundHalfEven(double value) {
    return ClampToSize(std::nearbyint(value));
}

/// The platform scalers are served by the closest filter of our own.
TResampleFilter ServedFilter(TResampleFilter filter) {
    switch (filter) {
        case rfWICNearestNeighbor:
            return rfNone;
        case rfWICLinear:
            return rfBilinear;
        case rfWICCubic:
            return rfBicubic;
        // rfWICFant is served by the fast linear resampler.
        case rfWICFant:
            return rfFastLinear;
        default:
            return filter;
    }
}

bool IsProjection(TResampleFilter filter) {
    return filter == rfProjectBW || filter == rfProjectWB;
}

/// Reallocates the target in the format when it has another one (its pixels are about to be
/// overwritten anyway).
void SetTargetFormat(TQmBitmap& target, TQmPixelFormat format) {
    if (target.PixelFormat() != format) {
        target.Allocate(target.Width(), target.Height(), format);
    }
}

/// Every target pixel becomes the one source pixel, in the source's format.
void FillWithSinglePixel(const TQmBitmap& source, TQmBitmap& target) {
    SetTargetFormat(target, source.PixelFormat());
    // The palette is copied too, so that copied qm8p indices keep their colours.
    source.CopyPaletteTo(target);
    // Bytes per pixel come from the bit count; ResamplePixels routes 1-bit sources away before
    // this point, since one bit would give 0 bytes.
    const auto pixelBytes = static_cast<std::size_t>(source.BitCount() / 8);
    const std::uint8_t* pixel = source.RowPointer(0);
    for (std::int32_t y = 0; y < target.Height(); ++y) {
        std::uint8_t* out = target.RowPointer(y);
        for (std::int32_t x = 0; x < target.Width(); ++x) {
            std::memcpy(out + static_cast<std::size_t>(x) * pixelBytes, pixel, pixelBytes);
        }
    }
}

void ResampleOneBit(const TQmBitmap& source, TQmBitmap& target, TResampleFilter filter) {
    // Projections keep one bit per pixel, and every other filter produces qm24RGB.
    if (IsProjection(filter)) {
        SetTargetFormat(target, qm1g);
        QmProjectOneBit(source, target, filter == rfProjectBW);
        return;
    }
    SetTargetFormat(target, qm24RGB);
    if (filter == rfFastLinear || filter == rfBilinear || filter == rfBicubic) {
        QmOneBitToGrey(source, target);
        return;
    }
    // Other filters run the separable kernel on a 24-bit copy, which leaves the source unchanged.
    TQmBitmap grey;
    grey.AssignImage(source);
    grey.SetPixelFormat(qm24RGB);
    QmSeparableResample(grey, target, filter, QmResampleThreadCount(grey));
}

/// The methods shared by the 24-bit, grey and 16-bit grey resamplers.
void ResampleSameFormat(const TQmBitmap& source, TQmBitmap& target, TResampleFilter filter) {
    // Kernel filters take the separable path, which may use several threads; projections have
    // their own path; anything else falls to the fast linear resampler.
    if (QmIsKernelFilter(filter)) {
        QmSeparableResample(source, target, filter, QmResampleThreadCount(source));
    } else if (IsProjection(filter)) {
        QmProjectResample(source, target, filter == rfProjectBW);
    } else {
        QmFastLinearResample(source, target);
    }
}

void ResamplePixels(const TQmBitmap& source, TQmBitmap& target, TResampleFilter filter) {
    // rfNone is tested first, so nearest neighbour keeps the source's format and palette for every
    // format, 1-bit included.
    if (filter == rfNone) {
        SetTargetFormat(target, source.PixelFormat());
        source.CopyPaletteTo(target);
        QmNearestResample(source, target);
        return;
    }
    // 1-bit sources are handled before the single-pixel case, because FillWithSinglePixel copies
    // BitCount / 8 bytes per pixel, which is 0 for one bit.
    if (source.PixelFormat() == qm1g) {
        ResampleOneBit(source, target, filter);
        return;
    }
    if (source.Width() == 1 && source.Height() == 1) {
        FillWithSinglePixel(source, target);
        return;
    }
    // Bilinear and bicubic interpolate directly only when source and target share a format that
    // QmCanInterpolate accepts. Otherwise the global default filter replaces them and the steps
    // below apply.
    if (filter == rfBilinear || filter == rfBicubic) {
        if (source.PixelFormat() == target.PixelFormat() &&
            QmCanInterpolate(source.PixelFormat())) {
            QmInterpolateResample(source, target, filter == rfBicubic);
            return;
        }
        filter = QmGlobalSettings().DefaultResampleFilter;
    }
    const TQmPixelFormat format = source.PixelFormat();
    // A grey source stays in its format only when the target already has that format; otherwise it
    // falls through to a 24-bit target.
    if ((format == qm8g || format == qm16g) && target.PixelFormat() == format) {
        ResampleSameFormat(source, target, filter);
        return;
    }
    SetTargetFormat(target, qm24RGB);
    if (format == qm24RGB) {
        ResampleSameFormat(source, target, filter);
        return;
    }
    // Other formats are converted to qm24RGB on a copy first, leaving the source untouched.
    TQmBitmap colour;
    colour.AssignImage(source);
    colour.SetPixelFormat(qm24RGB);
    ResampleSameFormat(colour, target, filter);
}

void ResampleAlpha(const TQmBitmap& source, TQmBitmap& target, TResampleFilter filter) {
    const TQmBitmap* sourceAlpha = source.AlphaChannelOpt();
    if (sourceAlpha == nullptr || target.IsEmpty()) {
        return;
    }
    auto alpha = std::make_unique<TQmBitmap>();
    QmMatchStorageSettings(*sourceAlpha, *alpha);
    // The alpha bitmap is resampled through QmResampleImage itself, and as a qm8g target it stays
    // qm8g on every path. When allocation fails, the target still receives the new, unallocated
    // bitmap.
    if (alpha->Allocate(target.Width(), target.Height(), qm8g)) {
        QmResampleImage(*sourceAlpha, *alpha, filter);
        alpha->SetFull(sourceAlpha->Full());
    }
    target.ReplaceAlphaChannel(std::move(alpha));
}

}  // namespace

std::int32_t QmResampleThreadCount(const TQmBitmap& source) {
    const std::int64_t pixels = std::int64_t{source.Width()} * source.Height();
    // Example: 200 x 300 = 60000 pixels is below 65536 and gets one thread. Images located in a
    // file (qmFile) get one thread at any size. The product is taken in 64 bits so that large
    // images do not overflow.
    if (pixels < ImageProcThreadsMinSize || source.Location() == qmFile) {
        return 1;
    }
    return std::max(1, std::min(QmGlobalSettings().MaxThreads, ThreadBudget()));
}

void QmResampleImage(const TQmBitmap& source, TQmBitmap& target, TResampleFilter filterType) {
    if (source.IsEmpty() || target.IsEmpty()) {
        return;
    }
    // At equal size the source is copied with AssignEx instead of being filtered.
    if (source.Width() == target.Width() && source.Height() == target.Height()) {
        target.AssignEx(source, false);
        return;
    }
    // The filter is mapped once, so the pixels and the alpha channel use the same served filter.
    const TResampleFilter filter = ServedFilter(filterType);
    ResamplePixels(source, target, filter);
    ResampleAlpha(source, target, filter);
    target.Changed();
}

TQmResampleSize QmResolveResampleSize(std::int32_t width, std::int32_t height,
                                      std::int32_t newWidth, std::int32_t newHeight,
                                      bool maintainAspectRatio) {
    if (newWidth < 0 && newHeight < 0) {
        // Neither side says what it wants: the size stays.
        return {width, height};
    }
    // Each side is read the same way: a positive value is the size, 0 keeps the current side, -1
    // follows the other side's ratio, and any other negative value is taken as its magnitude (-50
    // gives 50).
    std::int64_t w = newWidth;
    if (newWidth == -1) {
        // Example: 400 x 300 with newHeight 150 gives w = 400 x 150 / 300 = 200.
        w = std::int64_t{width} * newHeight / height;
    } else if (newWidth == 0) {
        w = width;
    } else if (newWidth < 0) {
        w = -std::int64_t{newWidth};
    }
    w = std::max<std::int64_t>(w, 1);
    std::int64_t h = newHeight;
    if (newHeight == -1) {
        // This uses the already resolved w, so -1 here follows the new width: 400 x 300 with
        // newWidth 200 gives h = 300 x 200 / 400 = 150.
        h = std::int64_t{height} * w / width;
    } else if (newHeight == 0) {
        h = height;
    } else if (newHeight < 0) {
        h = -std::int64_t{newHeight};
    }
    h = std::max<std::int64_t>(h, 1);
    TQmResampleSize size{ClampToSize(w), ClampToSize(h)};
    // Only when both sides are given is the box fitted, using the smaller of the two scales.
    // Example: 400 x 300 into 200 x 200 gives ratios 2 and 1.5, so s = 200 / 400 = 0.5 and the
    // result is 200 x 150.
    if (maintainAspectRatio && newWidth > 0 && newHeight > 0) {
        const double widthRatio = static_cast<double>(width) / size.fWidth;
        const double heightRatio = static_cast<double>(height) / size.fHeight;
        const double s = widthRatio > heightRatio ? static_cast<double>(size.fWidth) / width
                                                  : static_cast<double>(size.fHeight) / height;
        size.fWidth = std::max(RoundHalfEven(width * s), 1);
        size.fHeight = std::max(RoundHalfEven(height * s), 1);
    }
    return size;
}

void TQmBitmap::Resample(std::int32_t newWidth, std::int32_t newHeight, TResampleFilter filterType,
                         bool maintainAspectRatio, bool shrinkOnly) {
    // The raw request is compared here, so sides given as -1 or 0 still go through resolution.
    if (IsEmpty() || (newWidth == fWidth && newHeight == fHeight)) {
        return;
    }
    const TQmResampleSize size =
        QmResolveResampleSize(fWidth, fHeight, newWidth, newHeight, maintainAspectRatio);
    // ShrinkOnly accepts only results that are smaller on both sides; for example, 300 x 400 to
    // 200 x 500 is refused.
    const bool wanted = !shrinkOnly || (size.fWidth < fWidth && size.fHeight < fHeight);
    if (wanted && (size.fWidth != fWidth || size.fHeight != fHeight)) {
        TQmBitmap target;
        QmMatchStorageSettings(*this, target);
        // The target starts in this image's format, and QmResampleImage may still change that
        // format as its description states.
        if (target.Allocate(size.fWidth, size.fHeight, fPixelFormat)) {
            QmResampleImage(*this, target, filterType);
        }
        AdoptImage(target);
    }
    Changed();
}

void TQmBitmap::Resample(double scaleBy, TResampleFilter filterType) {
    if (IsEmpty() || scaleBy == 0) {
        return;
    }
    // Example: a factor of 0.5 on 5 x 3 gives 2.5 and 1.5, which round half to even to 2 x 2.
    Resample(RoundHalfEven(scaleBy * fWidth), RoundHalfEven(scaleBy * fHeight), filterType, false,
             false);
}

void TQmBitmap::SyncAlphaChannel(bool antiAlias) {
    // An image that is itself an alpha channel has no alpha of its own to sync.
    if (fIsAlpha) {
        return;
    }
    TQmBitmap& alpha = AlphaChannel();
    alpha.SetPixelFormat(qm8g);
    if (alpha.Width() != fWidth || alpha.Height() != fHeight) {
        auto resized = std::make_unique<TQmBitmap>();
        QmMatchStorageSettings(alpha, *resized);
        if (resized->Allocate(fWidth, fHeight, qm8g)) {
            // An empty alpha channel is filled with 255 everywhere. An existing one is resampled,
            // bicubic when antiAlias is set and nearest neighbour otherwise.
            if (alpha.IsEmpty()) {
                resized->Fill(255);
            } else {
                QmResampleImage(alpha, *resized, antiAlias ? rfBicubic : rfNone);
            }
        }
        ReplaceAlphaChannel(std::move(resized));
    }
    fAlphaChannel->SyncFull();
}

}  // namespace quillmere
