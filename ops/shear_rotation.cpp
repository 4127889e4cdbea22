// Rotation by quarter turns and three shears. A counter-clockwise turn on screen (y down) is
// the product X(t) Y(-s) X(t) of a horizontal shear X(t): x += t y, a vertical shear
// Y(-s): y -= s x and the first shear again, with t = tan(a/2) and s = sin a, all about the
// image centre. Each shear moves whole rows or columns by a real offset.
#include "ops/shear_rotation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "image/canvas.h"
#include "image/progress.h"
#include "image/exact_turns.h"

namespace quillmere {

namespace {

// Blend weights are fixed point, with 4096 as one.
constexpr std::int32_t WeightOne = 4096;

std::int32_t ToSize(double value) {
    return static_cast<std::int32_t>(std::clamp(value, 0.0, 2147483647.0));
}

/// The blend of the sample at floor(position) and the next one: weights w and 4096 - w.
struct TBlend {
    std::int32_t fIndex;
    std::int32_t fWeight;
};

// The weight belongs to the floor sample: 2.25 gives index 2 with weight round(0.75 x 4096) =
// 3072, and 1024 for sample 3. The lower clamp at -2 keeps index and index + 1 both negative, so
// both read the background.
TBlend BlendAt(double position) {
    const double index = std::floor(position);
    const auto weight =
        static_cast<std::int32_t>(std::nearbyint((1.0 - (position - index)) * WeightOne));
    return {static_cast<std::int32_t>(std::clamp(index, -2.0, 2147483000.0)), weight};
}

// Adding half of 4096 rounds to nearest: p = 200, q = 100, w = 3072 gives 718848 / 4096, that is
// 175.
std::uint8_t Mix(std::int32_t p, std::int32_t q, std::int32_t w) {
    return static_cast<std::uint8_t>(
        std::clamp((p * w + q * (WeightOne - w) + WeightOne / 2) / WeightOne, 0, 255));
}

template <int Channels>
class TShear {
  public:
    // background holds one value per channel, in the stored byte order.
    TShear(std::array<std::int32_t, Channels> background) : fBackground(background) {}

    /// Output pixel (x, y) reads the source row y at x - centreOut + centreIn - t (y - centreY).
    void Horizontal(const TQmBitmap& source, TQmBitmap& target, double t) const {
        const double centreIn = (source.Width() - 1) / 2.0;
        const double centreOut = (target.Width() - 1) / 2.0;
        const double centreY = (source.Height() - 1) / 2.0;
        // Source and target rows share the index y, so the target must not be taller than the
        // source; ShearRotate gives them equal heights.
        for (std::int32_t y = 0; y < target.Height(); ++y) {
            const std::uint8_t* in = source.RowPointer(y);
            std::uint8_t* out = target.RowPointer(y);
            const double shift = centreIn - centreOut - t * (y - centreY);
            for (std::int32_t x = 0; x < target.Width(); ++x) {
                const TBlend blend = BlendAt(x + shift);
                for (int c = 0; c < Channels; ++c) {
                    out[x * Channels + c] =
                        Mix(At(in, blend.fIndex, source.Width(), c),
                            At(in, blend.fIndex + 1, source.Width(), c), blend.fWeight);
                }
            }
        }
    }

    /// Output pixel (x, y) reads the source column x at y - centreOut + centreIn + s (x - centreX).
    void Vertical(const TQmBitmap& source, TQmBitmap& target, double s) const {
        const double centreIn = (source.Height() - 1) / 2.0;
        const double centreOut = (target.Height() - 1) / 2.0;
        const double centreX = (source.Width() - 1) / 2.0;
        std::vector<const std::uint8_t*> rows;
        for (std::int32_t y = 0; y < source.Height(); ++y) {
            rows.push_back(source.RowPointer(y));
        }
        // Rows outside the source give nullptr, which the loop below reads as background.
        const auto row = [&rows](std::int32_t y) {
            return y >= 0 && y < static_cast<std::int32_t>(rows.size())
                       ? rows[static_cast<std::size_t>(y)]
                       : nullptr;
        };
        for (std::int32_t y = 0; y < target.Height(); ++y) {
            std::uint8_t* out = target.RowPointer(y);
            for (std::int32_t x = 0; x < target.Width(); ++x) {
                // Columns are addressed by the target's x directly, so the target must not be
                // wider than the source; ShearRotate gives both the width width1.
                const TBlend blend = BlendAt(y - centreOut + centreIn + s * (x - centreX));
                const std::uint8_t* upper = row(blend.fIndex);
                const std::uint8_t* lower = row(blend.fIndex + 1);
                for (int c = 0; c < Channels; ++c) {
                    const std::int32_t p =
                        upper != nullptr ? upper[x * Channels + c] : fBackground[c];
                    const std::int32_t q =
                        lower != nullptr ? lower[x * Channels + c] : fBackground[c];
                    out[x * Channels + c] = Mix(p, q, blend.fWeight);
                }
            }
        }
    }

  private:
    std::int32_t At(const std::uint8_t* row, std::int32_t x, std::int32_t width, int c) const {
        return x >= 0 && x < width ? row[x * Channels + c] : fBackground[c];
    }

    std::array<std::int32_t, Channels> fBackground;
};

template <int Channels>
void ShearRotate(const TQmBitmap& source, TQmBitmap& target, double degrees,
                 std::array<std::int32_t, Channels> background, TColor fill) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double t = std::tan(a / 2);
    const double s = std::sin(a);
    const TShear<Channels> shear(background);
    const TQmPixelFormat format = source.PixelFormat();
    TQmBitmap first;
    const std::int32_t height = source.Height();
    // Each canvas is wide or tall enough for the shift its shear gives the far edge: 100 x 50 at
    // 30 degrees (t = 0.268, s = 0.5) grows to 114 x 50, then 114 x 107, then 143 x 107, and the
    // final Resize crops that, centred, to 112 x 93.
    const std::int32_t width1 = ToSize(source.Width() + std::ceil(std::fabs(t) * (height - 1)));
    if (!first.Allocate(width1, height, format)) {
        return;
    }
    shear.Horizontal(source, first, t);
    TQmBitmap second;
    const std::int32_t height2 = ToSize(height + std::ceil(std::fabs(s) * (width1 - 1)));
    if (!second.Allocate(width1, height2, format)) {
        return;
    }
    shear.Vertical(first, second, s);
    // The first canvas is released before the target is allocated, so it is not held through the
    // last shear.
    first.FreeImage(true);
    const std::int32_t width3 = ToSize(width1 + std::ceil(std::fabs(t) * (height2 - 1)));
    QmMatchStorageSettings(source, target);
    if (!target.Allocate(width3, height2, format)) {
        return;
    }
    shear.Horizontal(second, target, t);
    const double cosine = std::cos(a);
    const double sine = std::sin(a);
    const double w = source.Width();
    const double h = source.Height();
    // The final size uses the same rounded bounding-box formula as QmRotateNearest.
    target.Resize(ToSize(std::nearbyint(std::fabs(cosine * w) + std::fabs(sine * h))),
                  ToSize(std::nearbyint(std::fabs(sine * w) + std::fabs(cosine * h))),
                  static_cast<double>(fill), 255, qmhCenter, qmvCenter);
}

}  // namespace

void QmRotateByShears(const TQmBitmap& source, TQmBitmap& target, double angle, TColor background,
                      const TQmProgressEvent& progress) {
    // The angle is cut to thousandths and reduced below 360 in magnitude, keeping its sign:
    // 100.12345 becomes 100.123.
    double a = std::fmod(std::trunc(angle * 1000), 360000.0) / 1000;
    int quarterTurns = 0;  // counter-clockwise, modulo 4
    // The loops bring a into -45..45, with 45 itself kept, counting quarter turns: 100.123 leaves
    // 10.123 and one turn, 315 leaves 45 and three, -300 leaves -30 and -3.
    while (a > 45) {
        a -= 90;
        ++quarterTurns;
    }
    while (a < -45) {
        a += 90;
        --quarterTurns;
    }
    TQmBitmap turned;
    const TQmBitmap* upright = &source;
    // C++ % keeps the sign, so -3 is brought to 1: -300 becomes a counter-clockwise quarter turn
    // followed by -30.
    switch ((quarterTurns % 4 + 4) % 4) {
        case 1:
            QmTurnExactly(source, turned, qmTurnCounterClockwise);
            upright = &turned;
            break;
        case 2:
            QmTurnExactly(source, turned, qmTurnHalf);
            upright = &turned;
            break;
        case 3:
            QmTurnExactly(source, turned, qmTurnClockwise);
            upright = &turned;
            break;
        default:
            break;
    }
    // With no angle left over, the quarter-turned image is the result.
    if (a == 0) {
        QmMatchStorageSettings(source, target);
        target.AssignImage(*upright);
    } else if (source.PixelFormat() == qm24RGB) {
        ShearRotate<3>(*upright, target, a,
                       {ColorBlue(background), ColorGreen(background), ColorRed(background)},
                       background);
    } else {
        ShearRotate<1>(*upright, target, a, {ColorRed(background)}, background);
    }
    // Progress is reported once, at the end.
    if (progress) {
        progress(100);
    }
}

}  // namespace quillmere
