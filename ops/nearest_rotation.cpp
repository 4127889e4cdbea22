// Rotations that copy source pixels without blending: the one for every pixel format, and the
// 1-bit one with its own truncated geometry.
#include "ops/nearest_rotation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "image/canvas.h"
#include "image/progress.h"
#include "image/exact_turns.h"

namespace quillmere {

namespace {

// Clamping before the cast keeps the conversion defined for huge sizes and turns negative ones
// into 0.
std::int32_t ToSize(double value) {
    return static_cast<std::int32_t>(std::clamp(value, 0.0, 2147483647.0));
}

// Bits are packed most significant first: pixel x lives in byte x >> 3 under mask 0x80 >> (x & 7),
// so x = 10 is byte 1, mask 0x20.
bool BitAt(const std::uint8_t* row, std::int32_t x) {
    return (row[x >> 3] & (0x80u >> (x & 7))) != 0;
}

void SetBit(std::uint8_t* row, std::int32_t x) {
    row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
}

void ClearBit(std::uint8_t* row, std::int32_t x) {
    row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] & ~(0x80u >> (x & 7)));
}

// Both tests are needed: 450 and -180 pass, 90.5 fails the first test and 45 fails the second.
bool IsWholeMultipleOf90(double angle) {
    return std::trunc(angle) == angle && std::fmod(angle, 90.0) == 0.0;
}

/// The exact move for a whole multiple of 90 degrees, by trunc(angle) mod 360.
void TurnByMultipleOf90(const TQmBitmap& source, TQmBitmap& target, double angle) {
    // fmod keeps the sign of angle, so degrees lies in -270..270 and is exact for a whole multiple
    // of 90: 450 gives 90, -450 gives -90, and 0 or any multiple of 360 falls to the plain copy.
    const auto degrees = static_cast<std::int64_t>(std::fmod(angle, 360.0));
    switch (degrees) {
        case 90:
        case -270:
            QmTurnExactly(source, target, qmTurnCounterClockwise);
            return;
        case 270:
        case -90:
            QmTurnExactly(source, target, qmTurnClockwise);
            return;
        case 180:
        case -180:
            QmTurnExactly(source, target, qmTurnHalf);
            return;
        default:
            target.AssignImage(source);
            return;
    }
}

void CopyPixel(const std::uint8_t* in, std::int32_t sx, std::uint8_t* out, std::int32_t x,
               std::size_t bytes) {
    // bytes is 0 when a pixel is narrower than a byte, the 1-bit case; only set bits are written,
    // because QmRotateNearest fills a 1-bit target with 0 first.
    if (bytes == 0) {
        if (BitAt(in, sx)) {
            SetBit(out, x);
        }
        return;
    }
    std::memcpy(out + static_cast<std::size_t>(x) * bytes,
                in + static_cast<std::size_t>(sx) * bytes, bytes);
}

/// Cosine and sine of the 1-bit rotation, cut to four decimals.
struct TTruncatedTurn {
    double fCosine;
    double fSine;

    // The angle is negated, and truncation goes toward zero on either sign: at 30 degrees the
    // cosine 0.8660254 becomes 0.866, and the sine of -30 degrees, -0.5, stays -0.5.
    explicit TTruncatedTurn(double angle) {
        const double c = -angle * std::numbers::pi / 180.0;
        fCosine = std::trunc(std::cos(c) * 10000) / 10000;
        fSine = std::trunc(std::sin(c) * 10000) / 10000;
    }
};

/// Calls visit(column, row, x, y) for every output pixel with the source position of the 1-bit
/// rotation (truncated offsets), or x = y = -1 where that lies outside the source.
template <typename TVisit>
void ForEachTruncatedPosition(const TTruncatedTurn& turn, std::int32_t width, std::int32_t height,
                              std::int32_t outWidth, std::int32_t outHeight,
                              const TQmProgressEvent& progress, TVisit visit) {
    // The centres are those of the middle pixel, (n - 1) / 2, for the source and the output alike.
    const double cx = width / 2.0 - 0.5;
    const double cy = height / 2.0 - 0.5;
    const double ox = outWidth / 2.0 - 0.5;
    const double oy = outHeight / 2.0 - 0.5;
    TQmProgressReporter reporter(progress);
    for (std::int32_t r = 0; r < outHeight; ++r) {
        // The row part is truncated once per row and the column part separately per pixel, so a
        // position is the sum of two truncations and can differ by one from truncating the whole
        // sum.
        const double rowX = std::trunc((r - oy) * turn.fSine + cx);
        const double rowY = std::trunc((r - oy) * turn.fCosine + cy);
        for (std::int32_t k = 0; k < outWidth; ++k) {
            const double x = rowX + std::trunc(turn.fCosine * (k - ox));
            const double y = rowY + std::trunc(-turn.fSine * (k - ox));
            // The bounds are tested on the doubles, so no out-of-range value is ever converted to
            // an integer.
            const bool inside = x >= 0 && x < width && y >= 0 && y < height;
            visit(k, r, inside ? static_cast<std::int32_t>(x) : -1,
                  inside ? static_cast<std::int32_t>(y) : -1);
        }
        reporter.Report(r + 1, outHeight);
    }
}

}  // namespace

void QmRotateNearest(const TQmBitmap& source, TQmBitmap& target, double angle, TColor background,
                     const TQmProgressEvent& progress) {
    // Storage settings are matched first, so the exact-turn path and the sampled path both start
    // from them.
    QmMatchStorageSettings(source, target);
    if (IsWholeMultipleOf90(angle)) {
        TurnByMultipleOf90(source, target, angle);
        return;
    }
    const double theta = angle * std::numbers::pi / 180.0;
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    // The canvas is the rounded bounding box: 100 x 50 at 30 degrees gives round(86.6 + 25) = 112
    // by round(50 + 43.3) = 93.
    const std::int32_t outWidth =
        ToSize(std::nearbyint(std::fabs(cosine * width) + std::fabs(sine * height)));
    const std::int32_t outHeight =
        ToSize(std::nearbyint(std::fabs(sine * width) + std::fabs(cosine * height)));
    if (!target.Allocate(outWidth, outHeight, source.PixelFormat())) {
        return;
    }
    source.CopyPaletteTo(target);
    const bool oneBit = source.PixelFormat() == qm1g;
    // 1-bit targets get 0 whatever the background, which CopyPixel relies on; other formats get
    // the background and keep it wherever no source pixel lands.
    target.Fill(oneBit ? 0.0 : static_cast<double>(background));
    const auto bytes = static_cast<std::size_t>(source.BitCount() / 8);
    // Each output pixel is mapped back into the source about both centres and rounded to the
    // nearest pixel, so the loop visits every output pixel once instead of scattering source
    // pixels.
    const double scx = (width - 1) / 2.0;
    const double scy = (height - 1) / 2.0;
    const double dcx = (outWidth - 1) / 2.0;
    const double dcy = (outHeight - 1) / 2.0;
    TQmProgressReporter reporter(progress);
    for (std::int32_t j = 0; j < outHeight; ++j) {
        const double v = j - dcy;
        std::uint8_t* out = target.RowPointer(j);
        for (std::int32_t i = 0; i < outWidth; ++i) {
            const double u = i - dcx;
            const double sx = std::nearbyint(u * cosine - v * sine + scx);
            const double sy = std::nearbyint(u * sine + v * cosine + scy);
            if (sx >= 0 && sx < width && sy >= 0 && sy < height) {
                CopyPixel(source.RowPointer(static_cast<std::int32_t>(sy)),
                          static_cast<std::int32_t>(sx), out, i, bytes);
            }
        }
        reporter.Report(j + 1, outHeight);
    }
}

void QmRotateOneBit(const TQmBitmap& source, TQmBitmap& target, double angle, TColor background,
                    const TQmProgressEvent& progress) {
    QmMatchStorageSettings(source, target);
    // Only these exact values take the exact turns; 360, 450 or -270 go through the truncated
    // sampling below.
    if (angle == 90) {
        QmTurnExactly(source, target, qmTurnCounterClockwise);
        return;
    }
    if (angle == -90 || angle == 270) {
        QmTurnExactly(source, target, qmTurnClockwise);
        return;
    }
    if (angle == 180 || angle == -180) {
        QmTurnExactly(source, target, qmTurnHalf);
        return;
    }
    const TTruncatedTurn turn(angle);
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    // Sizes are truncated, not rounded, and use the cut cosine and sine: 100 x 50 at 30 degrees
    // gives trunc(86.6 + 25) = 111 by trunc(50 + 43.3) = 93.
    const std::int32_t outWidth =
        ToSize(std::trunc(std::fabs(width * turn.fCosine) + std::fabs(height * turn.fSine)));
    const std::int32_t outHeight =
        ToSize(std::trunc(std::fabs(width * turn.fSine) + std::fabs(height * turn.fCosine)));
    if (!target.Allocate(outWidth, outHeight, source.PixelFormat())) {
        return;
    }
    if (source.PixelFormat() == qm1g) {
        const bool whiteBackground =
            ColorRed(background) != 0 && ColorGreen(background) != 0 && ColorBlue(background) != 0;
        ForEachTruncatedPosition(
            turn, width, height, outWidth, outHeight, progress,
            [&](std::int32_t k, std::int32_t r, std::int32_t x, std::int32_t y) {
                std::uint8_t* out = target.RowPointer(r);
                const bool white = x < 0 ? whiteBackground : BitAt(source.RowPointer(y), x);
                // Every bit is written either way, since this target is not filled beforehand.
                white ? SetBit(out, k) : ClearBit(out, k);
            });
        return;
    }
    ForEachTruncatedPosition(turn, width, height, outWidth, outHeight, progress,
                             [&](std::int32_t k, std::int32_t r, std::int32_t x, std::int32_t y) {
                                 // Every format other than qm1g takes this path one byte per
                                 // pixel, with 0 outside the source.
                                 target.RowPointer(r)[k] = x < 0 ? 0 : source.RowPointer(y)[x];
                             });
}

}  // namespace quillmere
