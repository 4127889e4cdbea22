// Rotation by interpolation. Each output pixel is turned back into the source about the image
// centres; the per-column terms of that position are computed once per image.
#include "ops/interpolated_rotation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "image/canvas.h"
#include "image/progress.h"

namespace quillmere {

namespace {

// Clamps into the int32 range before the cast, so a negative or huge extent gives 0 or 2147483647
// instead of an out-of-range conversion.
std::int32_t ToSize(double value) {
    return static_cast<std::int32_t>(std::clamp(value, 0.0, 2147483647.0));
}

// Without SSE4.1 the compiler calls the library for floor and nearbyint; these two, exact for
// the magnitudes of pixel positions and sample values, keep the per-pixel work inline.
double FloorOf(double x) {
    // Truncation toward zero is one too high for negative non-integers: -1.5 truncates to -1,
    // which exceeds -1.5, so -2 is returned; 2.5 gives 2.
    const auto t = static_cast<double>(static_cast<std::int64_t>(x));
    return t > x ? t - 1 : t;
}

/// Nearest integer, halves to even (the default rounding mode), for |x| < 2^51.
double RoundHalfEven(double x) {
    // After adding 1.5 x 2^52 the sum has no fraction bits left, so it is rounded to an integer
    // and subtracting the shift restores it: 2.5 gives 2, 3.5 gives 4.
    constexpr double Shift = 6755399441055744.0;  // 1.5 x 2^52
    return (x + Shift) - Shift;
}

/// Weights of the neighbours -1, 0, +1, +2 in cubic convolution with parameter -1.
std::array<double, 4> CubicWeights(double f) {
    // The weights sum to 1: at f = 0 they are 0, 1, 0, 0 (the pixel itself), at f = 0.5 they are
    // -0.125, 0.625, 0.625, -0.125. Negative outer weights let results leave 0 ... 255, hence the
    // clamp in Bicubic.
    const double g = 1.0 - f;
    return {-f * g * g, 1.0 - 2.0 * f * f + f * f * f, f + f * f - f * f * f, -f * f * g};
}

template <int Channels>
class TSampler {
  public:
    TSampler(const TQmBitmap& source, std::array<double, Channels> background)
        : fWidth(source.Width()), fHeight(source.Height()), fBackground(background) {
        // Row pointers are cached once, so the source must outlive the sampler and keep its pixel
        // storage.
        for (std::int32_t y = 0; y < fHeight; ++y) {
            fRows.push_back(source.RowPointer(y));
        }
    }

    /// The colour at (sx, sy); writes Channels bytes.
    void Sample(double sx, double sy, bool bicubic, std::uint8_t* out) const {
        const double fx0 = FloorOf(sx);
        const double fy0 = FloorOf(sy);
        // The bounds cover the widest neighbourhood, bicubic's x0 - 1 ... x0 + 2: at fx0 = -3
        // those columns are -4 ... -1, all outside, so the whole sample is background.
        if (fx0 < -2 || fy0 < -2 || fx0 > fWidth + 1 || fy0 > fHeight + 1) {
            // No neighbour inside: the background itself.
            for (int c = 0; c < Channels; ++c) {
                out[c] = static_cast<std::uint8_t>(fBackground[c]);
            }
            return;
        }
        const auto x0 = static_cast<std::int32_t>(fx0);
        const auto y0 = static_cast<std::int32_t>(fy0);
        if (bicubic) {
            Bicubic(x0, y0, sx - fx0, sy - fy0, out);
        } else {
            Bilinear(x0, y0, sx - fx0, sy - fy0, out);
        }
    }

  private:
    double At(std::int32_t x, std::int32_t y, int c) const {
        // Pixels outside the image read as background, so edges blend toward the background
        // colour.
        if (x < 0 || x >= fWidth || y < 0 || y >= fHeight) {
            return fBackground[c];
        }
        return fRows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x) * Channels + c];
    }

    void Bilinear(std::int32_t x0, std::int32_t y0, double fx, double fy, std::uint8_t* out) const {
        for (int c = 0; c < Channels; ++c) {
            const double p00 = At(x0, y0, c);
            const double p01 = At(x0, y0 + 1, c);
            // Interpolates along x on rows y0 and y0 + 1, then between the two rows along y.
            const double g = p00 + (At(x0 + 1, y0, c) - p00) * fx;
            const double h = p01 + (At(x0 + 1, y0 + 1, c) - p01) * fx;
            out[c] = static_cast<std::uint8_t>(g + (h - g) * fy);  // truncates: never negative
        }
    }

    void Bicubic(std::int32_t x0, std::int32_t y0, double fx, double fy, std::uint8_t* out) const {
        const std::array<double, 4> wx = CubicWeights(fx);
        const std::array<double, 4> wy = CubicWeights(fy);
        // True when the 4 x 4 neighbourhood x0 - 1 ... x0 + 2, y0 - 1 ... y0 + 2 lies inside the
        // image; rows are then read directly, without At's bounds checks.
        const bool inside = x0 >= 1 && y0 >= 1 && x0 + 2 < fWidth && y0 + 2 < fHeight;
        for (int c = 0; c < Channels; ++c) {
            double value = 0.0;
            for (int j = 0; j < 4; ++j) {
                const std::int32_t y = y0 - 1 + j;
                double across = 0.0;
                if (inside) {
                    const std::uint8_t* p = fRows[static_cast<std::size_t>(y)] +
                                            static_cast<std::size_t>(x0 - 1) * Channels + c;
                    across = wx[0] * p[0] + wx[1] * p[Channels] + wx[2] * p[2 * Channels] +
                             wx[3] * p[3 * Channels];
                } else {
                    for (int i = 0; i < 4; ++i) {
                        across += wx[i] * At(x0 - 1 + i, y, c);
                    }
                }
                value += wy[j] * across;
            }
            // Neighbours 0, 0, 255, 255 at f = 0.5 give 127.5, rounded to 128; neighbours 0, 255,
            // 255, 255 give about 286.9, clamped to 255.
            out[c] = static_cast<std::uint8_t>(std::clamp(RoundHalfEven(value), 0.0, 255.0));
        }
    }

    std::int32_t fWidth;
    std::int32_t fHeight;
    // One value per channel, in the bitmap's byte order.
    std::array<double, Channels> fBackground;
    std::vector<const std::uint8_t*> fRows;
};

// Output pixel (i, j), offset u = i - dcx and v = j - dcy from the target centre, samples the
// source at (u cos - v sin + scx, u sin + v cos + scy); the u terms are the column tables, the v
// terms are added once per row. At 90 degrees that is about (scx - v, scy + u).
template <int Channels>
void Rotate(const TQmBitmap& source, TQmBitmap& target, double angle, bool bicubic,
            std::array<double, Channels> background, const TQmProgressEvent& progress) {
    const double theta = angle * std::numbers::pi / 180.0;
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    const double scx = (source.Width() - 1) / 2.0;
    const double scy = (source.Height() - 1) / 2.0;
    const double dcx = (target.Width() - 1) / 2.0;
    const double dcy = (target.Height() - 1) / 2.0;
    std::vector<double> columnX(static_cast<std::size_t>(target.Width()));
    std::vector<double> columnY(columnX.size());
    for (std::size_t i = 0; i < columnX.size(); ++i) {
        const double u = static_cast<double>(i) - dcx;
        columnX[i] = u * cosine + scx;
        columnY[i] = u * sine + scy;
    }
    const TSampler<Channels> sampler(source, background);
    TQmProgressReporter reporter(progress);
    for (std::int32_t j = 0; j < target.Height(); ++j) {
        const double v = j - dcy;
        const double rowX = -v * sine;
        const double rowY = v * cosine;
        std::uint8_t* out = target.RowPointer(j);
        for (std::size_t i = 0; i < columnX.size(); ++i) {
            sampler.Sample(columnX[i] + rowX, columnY[i] + rowY, bicubic, out + i * Channels);
        }
        // Progress after each row, as rows done out of the target's height.
        reporter.Report(j + 1, target.Height());
    }
}

}  // namespace

// Turns the four corner offsets about the centre and takes their spread plus one, rounded to
// nearest. Example: 100 x 50 at 90 degrees has halfW 49.5 and halfH 24.5, a turned x spread of 49
// and y spread of 99, giving 50 x 100; at 0 degrees the size stays.
TQmRotatedSize QmInterpolatedRotationSize(std::int32_t width, std::int32_t height, double angle) {
    const double theta = angle * std::numbers::pi / 180.0;
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    const double halfW = (width - 1) / 2.0;
    const double halfH = (height - 1) / 2.0;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool first = true;
    for (const double dx : {-halfW, halfW}) {
        for (const double dy : {-halfH, halfH}) {
            // Where the corner appears after turning counter-clockwise on screen.
            const double x = dx * cosine + dy * sine;
            const double y = -dx * sine + dy * cosine;
            minX = first ? x : std::min(minX, x);
            maxX = first ? x : std::max(maxX, x);
            minY = first ? y : std::min(minY, y);
            maxY = first ? y : std::max(maxY, y);
            first = false;
        }
    }
    return {ToSize(std::nearbyint(maxX - minX + 1)), ToSize(std::nearbyint(maxY - minY + 1))};
}

void QmRotateInterpolated(const TQmBitmap& source, TQmBitmap& target, double angle, bool bicubic,
                          TColor background, const TQmProgressEvent& progress) {
    const TQmRotatedSize size = QmInterpolatedRotationSize(source.Width(), source.Height(), angle);
    // The target takes the source's storage settings before it is allocated at the turned size;
    // when Allocate answers false nothing is drawn.
    QmMatchStorageSettings(source, target);
    if (!target.Allocate(size.fWidth, size.fHeight, source.PixelFormat())) {
        return;
    }
    // qm24RGB is sampled as three bytes in blue, green, red order; any other format is sampled as
    // one byte per pixel, with the background's red component as its level.
    if (source.PixelFormat() == qm24RGB) {
        Rotate<3>(source, target, angle, bicubic,
                  {double(ColorBlue(background)), double(ColorGreen(background)),
                   double(ColorRed(background))},
                  progress);
    } else {
        Rotate<1>(source, target, angle, bicubic, {double(ColorRed(background))}, progress);
    }
}

}  // namespace quillmere
