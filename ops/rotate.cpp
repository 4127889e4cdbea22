// Rotation of TQmBitmap by route (interpolated, quarter turns and shears, 1-bit, nearest pixel),
// the rotation operations of TImageProc and the crop sizes of RotateAndCrop.
#include "ops/rotate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "ops/image_proc.h"
#include "ops/interpolated_rotation.h"
#include "ops/nearest_rotation.h"
#include "ops/shear_rotation.h"

namespace quillmere {

namespace {

enum TRoute { rtNearest, rtInterpolated, rtShears, rtOneBit };

// The tests run in order: qmrNone, or any format other than qm24RGB and qm1g, goes to nearest;
// qm1g then goes to the 1-bit route whatever the mode; qm24RGB takes the interpolated route only
// for bilinear or bicubic at angles that are not whole multiples of 90. A bilinear turn by 90, and
// every other mode, go to the shears.
TRoute RouteFor(TQmPixelFormat format, TQmAntialiasMode mode, double angle) {
    const bool multipleOf90 = std::trunc(angle) == angle && std::fmod(angle, 90.0) == 0.0;
    if (mode == qmrNone || (format != qm24RGB && format != qm1g)) {
        return rtNearest;
    }
    if (format == qm1g) {
        return rtOneBit;
    }
    if ((mode == qmrBilinear || mode == qmrBicubic) && !multipleOf90) {
        return rtInterpolated;
    }
    return rtShears;
}

void RotateByRoute(TRoute route, const TQmBitmap& source, TQmBitmap& target, double angle,
                   TQmAntialiasMode mode, TColor background, const TQmProgressEvent& progress) {
    switch (route) {
        case rtNearest:
            QmRotateNearest(source, target, angle, background, progress);
            break;
        case rtInterpolated:
            QmRotateInterpolated(source, target, angle, mode == qmrBicubic, background, progress);
            break;
        case rtShears:
            QmRotateByShears(source, target, angle, background, progress);
            break;
        case rtOneBit:
            QmRotateOneBit(source, target, angle, background, progress);
            break;
    }
}

// Negative results are kept, so a caller can read a size of 0 or less as no crop.
std::int32_t TruncToSize(double value) {
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), -2147483647.0, 2147483647.0));
}

}  // namespace

void TQmBitmap::RotateEx(double angle, TQmAntialiasMode antiAliasMode, TColor backgroundColor,
                         const TQmProgressEvent& progress) {
    // Zero, infinite or NaN angles and empty images leave the bitmap untouched.
    if (angle == 0 || !std::isfinite(angle) || IsEmpty()) {
        return;
    }
    // The route is chosen from the image's own format, and the alpha channel follows that route
    // whatever its own format.
    const TRoute route = RouteFor(fPixelFormat, antiAliasMode, angle);
    TQmBitmap rotated;
    RotateByRoute(route, *this, rotated, angle, antiAliasMode, backgroundColor, progress);
    if (fAlphaChannel && !fAlphaChannel->IsEmpty()) {
        // The alpha channel takes the same route in its 8-bit form, transparent where the
        // turned image does not reach.
        auto alpha = std::make_unique<TQmBitmap>();
        RotateByRoute(route, *fAlphaChannel, *alpha, angle, antiAliasMode, 0, {});
        rotated.ReplaceAlphaChannel(std::move(alpha));
    }
    // The result is built in a separate bitmap and adopted only after both the image and its alpha
    // channel are turned.
    AdoptImage(rotated);
    Changed();
}

TQmCropSize QmSkewedDocumentCropSize(std::int32_t width, std::int32_t height, double angle,
                                     double rate) {
    const double w = width;
    const double h = height;
    if (angle == 0 || angle == 180 || angle == -180) {
        return {width, height};
    }
    // At +-45 and +-135 degrees the divisor d below is zero (tan of 22.5 degrees is sqrt 2 - 1,
    // which makes t4 - 6 t2 + 1 vanish), so the size comes from rate instead: 1000 wide with rate
    // 2 gives 942 x 471.
    if (std::fabs(angle) == 45 || std::fabs(angle) == 135) {
        return {TruncToSize(std::numbers::sqrt2 * rate * w / (rate + 1)),
                TruncToSize(std::numbers::sqrt2 * w / (rate + 1))};
    }
    const double t = std::tan(angle * std::numbers::pi / 180.0 / 2);
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double t4 = t2 * t2;
    // At 90 degrees t = 1 and d = -4; flipped makes s = -1, and the sums give the width h and the
    // height w, the size of an exact quarter turn.
    const double d = t4 - 6 * t2 + 1;
    const double sigma = angle < 0 ? -1.0 : 1.0;
    const bool flipped = (angle > -180 && angle < -90) || (angle > 0 && angle <= 90);
    const double s = flipped ? -sigma : sigma;
    return {TruncToSize((s * w * t4 - s * w - 2 * sigma * h * t3 - 2 * sigma * h * t) / d),
            TruncToSize((s * h * t4 - s * h - 2 * sigma * w * t3 - 2 * sigma * w * t) / d)};
}

TQmCropSize QmAngledPhotoCropSize(std::int32_t width, std::int32_t height, double angle) {
    // A centred w x h rectangle lies inside the turned W x H one when its corners, turned back,
    // do: w|cos| + h|sin| <= W and w|sin| + h|cos| <= H. With w = kW and h = kH the largest k
    // is the smaller of the two limits.
    const double theta = angle * std::numbers::pi / 180.0;
    const double c = std::fabs(std::cos(theta));
    const double s = std::fabs(std::sin(theta));
    const double w = width;
    const double h = height;
    // A 100 x 100 image at 45 degrees gives k = 100 / 141.42 = 0.707 and a 70 x 70 crop.
    const double k = std::min(w / (w * c + h * s), h / (w * s + h * c));
    return {TruncToSize(k * w), TruncToSize(k * h)};
}

void TImageProc::Rotate(double angle, TQmAntialiasMode antiAliasMode,
                        TColor backgroundColor) const {
    if (angle == 0 || !PrepareOperation({})) {
        return;
    }
    // QmProcessorBackground stands for the processor's own background colour.
    const TColor background =
        backgroundColor == QmProcessorBackground ? fBackground : backgroundColor;
    fAttachedIEBitmap->RotateEx(angle, antiAliasMode, background, fOnProgress);
    FinishWork();
}

void TImageProc::RotateAndCrop(double angle, TQmAntialiasMode antiAliasMode, double rate,
                               TQmCropAlgorithm cropAlgorithm) const {
    if (!PrepareOperation({}) || !std::isfinite(angle)) {
        return;
    }
    // The sizes are read before Rotate, which changes them; both crop formulas work from the
    // unturned size.
    const std::int32_t width = fAttachedIEBitmap->Width();
    const std::int32_t height = fAttachedIEBitmap->Height();
    // fmod keeps the sign, so the angle ends in -180..180 as the skewed-document formula needs:
    // 270 gives -90, -200 gives 160, 540 gives 180.
    angle = std::fmod(angle, 360.0);
    if (angle > 180) {
        angle -= 360;
    } else if (angle < -180) {
        angle += 360;
    }
    Rotate(angle, antiAliasMode, fBackground);
    const TQmCropSize crop = cropAlgorithm == qmcaSkewedDocument
                                 ? QmSkewedDocumentCropSize(width, height, angle, rate)
                                 : QmAngledPhotoCropSize(width, height, angle);
    if (crop.fWidth > 0 && crop.fHeight > 0) {
        ImageResize(crop.fWidth, crop.fHeight, qmhCenter, qmvCenter, 255);
    }
}

}  // namespace quillmere
