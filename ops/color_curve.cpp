/*
 * Keeps four tone curves as control points sorted by X and turns each into a 256-entry lookup
 * table through a natural cubic spline. Each accepted edit changes the current channel's points,
 * then ComputeLut solves the spline's second derivatives and refills that channel's table, and
 * NotifyChange marks the curve modified and calls the listener. A channel's points, segment widths
 * (fPointU) and second derivatives (fPointP) are shared state: SplineValue reads what
 * ComputeSecondDerivatives last stored, so the two must run in that order. ApplyCurve composes
 * each colour's table with the master table and maps qm24RGB pixels in place.
 */
#include "ops/color_curve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "ops/image_proc.h"

namespace quillmere {

namespace {

// The spline is carried out in extended precision and every stored quantity is rounded to
// single precision, as the tables depend on it: the inverted curve maps 65 to 189, because its
// value there is 189.99998 in single precision and is truncated.
using TExtended = long double;

// The identity curve's two end points, which ResetChannel puts back as points 0 and 1.
constexpr TQmCurvePoint FirstDefaultPoint{0, 0};
constexpr TQmCurvePoint LastDefaultPoint{255, 255};

// Throws std::out_of_range for any value outside qmccRGB ... qmccBlue, so no point or table array
// is indexed past its four slots.
std::size_t ChannelIndex(TQmCurveChannel channel) {
    if (channel < qmccRGB || channel > qmccBlue) {
        throw std::out_of_range("no such curve channel");
    }
    return static_cast<std::size_t>(channel);
}

std::int32_t ClampLevel(std::int32_t level) {
    return std::clamp(level, 0, 255);
}

// Truncates toward zero and then clamps: 189.99998 gives 189, -0.4 gives 0, and a spline overshoot
// of 262.7 gives 255.
std::uint8_t TruncatedLevel(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::trunc(value), 0.0f, 255.0f));
}

}  // namespace

// ResetChannel neither notifies nor touches the selection, so a new curve starts unmodified and
// calls no listener.
TQmColorCurve::TQmColorCurve() {
    for (int c = 0; c < QmCurveChannelCount; ++c) {
        ResetChannel(static_cast<TQmCurveChannel>(c));
    }
}

// --- Curves ----------------------------------------------------------------------------------

void TQmColorCurve::ResetChannel(TQmCurveChannel channel) {
    const std::size_t c = ChannelIndex(channel);
    fPoints[c] = {};
    fPoints[c][0] = FirstDefaultPoint;
    fPoints[c][1] = LastDefaultPoint;
    fPointCount[c] = 2;
    fPointU[c] = {};
    // With two points the only segment is 255 wide and both second derivatives stay 0, a straight
    // line, as ComputeSecondDerivatives would store for them.
    fPointU[c][0] = static_cast<float>(LastDefaultPoint.X - FirstDefaultPoint.X);
    fPointP[c] = {};
    for (std::size_t v = 0; v < fLut[c].size(); ++v) {
        fLut[c][v] = static_cast<std::uint8_t>(v);
    }
}

void TQmColorCurve::ResetAllCurves() {
    for (int c = 0; c < QmCurveChannelCount; ++c) {
        ResetChannel(static_cast<TQmCurveChannel>(c));
    }
    // ResetChannel already wrote identity tables into every channel; this recomputes only the
    // current channel's table from its reset points.
    ComputeLut(fChannel);
    fSelectedPoint = -1;
    NotifyChange();
}

void TQmColorCurve::ResetChannelCurve(TQmCurveChannel channel) {
    // The reset channel got its identity table from ResetChannel; ComputeLut then runs on the
    // current channel, which may be a different one.
    ResetChannel(channel);
    ComputeLut(fChannel);
    fSelectedPoint = -1;
    NotifyChange();
}

void TQmColorCurve::SetChannel(TQmCurveChannel channel) {
    // Called only to validate, so an invalid channel throws before fChannel changes.
    ChannelIndex(channel);
    fChannel = channel;
    ComputeLut(fChannel);
}

std::int32_t TQmColorCurve::AddCurvePoint(TQmCurvePoint point) {
    const std::size_t c = ChannelIndex(fChannel);
    std::int32_t& count = fPointCount[c];
    // Checked first so that the insertion below always has the free slot at index count that
    // copy_backward writes into.
    if (count >= QmMaxCurvePoints) {
        ReportError("You cannot add more than " + std::to_string(QmMaxCurvePoints) + " points");
        return -1;
    }
    // A level outside the table would write past it; the editor never offers one.
    point = {ClampLevel(point.X), ClampLevel(point.Y)};
    auto& points = fPoints[c];
    const auto end = points.begin() + count;
    // The first point whose X is not below the new one; this keeps X strictly increasing.
    const auto place = std::find_if(points.begin(), end,
                                    [&point](const TQmCurvePoint& p) { return p.X >= point.X; });
    // Same X: only Y changes and the count stays. Adding (0, 40) to the identity curve moves the
    // first point to Y 40 and returns 0.
    if (place != end && place->X == point.X) {
        place->Y = point.Y;
    } else {
        // Shifts the tail up one slot. Example: points at X 0, 128, 255 and a new (64, 80): place
        // is index 1, the old 128 and 255 move to 2 and 3, and the call returns 1.
        std::copy_backward(place, end, end + 1);
        *place = point;
        ++count;
    }
    ComputeLut(fChannel);
    NotifyChange();
    return static_cast<std::int32_t>(place - points.begin());
}

void TQmColorCurve::MoveCurvePoint(std::int32_t index, TQmCurvePoint point) {
    const std::size_t c = ChannelIndex(fChannel);
    const std::int32_t count = fPointCount[c];
    if (index < 0 || index >= count) {
        throw std::out_of_range("no such curve point");
    }
    auto& points = fPoints[c];
    const auto i = static_cast<std::size_t>(index);
    // Neighbours are strictly increasing in X, so lowestX never exceeds highestX. Example:
    // neighbours at X 40 and 90 stop a drag to X 100 at 89; the first point may reach 0 and the
    // last 255, no farther.
    const std::int32_t lowestX = index == 0 ? 0 : points[i - 1].X + 1;
    const std::int32_t highestX = index == count - 1 ? 255 : points[i + 1].X - 1;
    points[i] = {std::clamp(point.X, lowestX, highestX), ClampLevel(point.Y)};
    ComputeLut(fChannel);
    NotifyChange();
}

void TQmColorCurve::DeleteCurvePoint(std::int32_t index) {
    const std::size_t c = ChannelIndex(fChannel);
    std::int32_t& count = fPointCount[c];
    if (index < 1 || index >= count - 1 || count <= 2) {
        ReportError("You cannot delete the first and last points.");
        return;
    }
    auto& points = fPoints[c];
    // Moves the tail down over the deleted point; indices above it shift, which is why the
    // selection is cleared.
    std::copy(points.begin() + index + 1, points.begin() + count, points.begin() + index);
    --count;
    fSelectedPoint = -1;
    ComputeLut(fChannel);
    NotifyChange();
}

TQmCurvePoint TQmColorCurve::GetCurvePoint(TQmCurveChannel channel, std::int32_t index) const {
    const std::size_t c = ChannelIndex(channel);
    if (index < 0 || index >= fPointCount[c]) {
        throw std::out_of_range("no such curve point");
    }
    return fPoints[c][static_cast<std::size_t>(index)];
}

std::int32_t TQmColorCurve::GetCurvePointCount(TQmCurveChannel channel) const {
    return fPointCount[ChannelIndex(channel)];
}

const TQmColorCurve::TLut& TQmColorCurve::Lut(TQmCurveChannel channel) const {
    return fLut[ChannelIndex(channel)];
}

void TQmColorCurve::ReportError(const std::string& text) const {
    // Any other action value, or no handler, drops the refusal silently; the refused edit still
    // changes nothing.
    if ((fErrorAction == qmceBeep || fErrorAction == qmceMessage) && fListeners.OnError) {
        fListeners.OnError(fErrorAction, text);
    }
}

void TQmColorCurve::NotifyChange() {
    fModified = true;
    if (fListeners.OnChange) {
        fListeners.OnChange();
    }
}

// --- Spline ----------------------------------------------------------------------------------

// Natural end conditions: the second derivative is 0 at the first and the last point; the
// inner ones solve a tridiagonal system by forward elimination and back substitution.
void TQmColorCurve::ComputeSecondDerivatives(TQmCurveChannel channel) {
    const std::size_t c = ChannelIndex(channel);
    const auto& p = fPoints[c];
    const std::size_t n = static_cast<std::size_t>(fPointCount[c]);
    auto& u = fPointU[c];
    auto& second = fPointP[c];
    std::array<float, QmMaxCurvePoints> diagonal{};
    std::array<float, QmMaxCurvePoints> right{};
    for (std::size_t i = 0; i + 1 < n; ++i) {
        u[i] = static_cast<float>(p[i + 1].X - p[i].X);
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        // Diagonal 2 * (u[i - 1] + u[i]) and right side 6 times the slope change at point i; the
        // off-diagonals are the widths u. Example for (0, 0), (128, 200), (255, 255): u is 128 and
        // 127, diagonal[1] is 510, right[1] = 6 * (55 / 127 - 200 / 128), about -6.777, so
        // second[1] is about -0.0133.
        diagonal[i] = static_cast<float>(2 * (p[i + 1].X - p[i - 1].X));
        right[i] = static_cast<float>(6 * (TExtended(p[i + 1].Y - p[i].Y) / u[i] -
                                           TExtended(p[i].Y - p[i - 1].Y) / u[i - 1]));
    }
    // Elimination starts at the second inner row, as the first has no row above it to eliminate.
    for (std::size_t i = 2; i + 1 < n; ++i) {
        right[i] =
            static_cast<float>(right[i] - TExtended(right[i - 1]) * u[i - 1] / diagonal[i - 1]);
        diagonal[i] =
            static_cast<float>(diagonal[i] - TExtended(u[i - 1]) * u[i - 1] / diagonal[i - 1]);
    }
    // Zeroing gives the natural end values second[0] and second[n - 1]; with two points the loop
    // below runs no times, since n - 2 is 0.
    second = {};
    for (std::size_t i = n - 2; i >= 1; --i) {
        second[i] = static_cast<float>((right[i] - TExtended(u[i]) * second[i + 1]) / diagonal[i]);
    }
}

float TQmColorCurve::SplineValue(TQmCurveChannel channel, std::int32_t segment,
                                 std::int32_t x) const {
    const std::size_t c = ChannelIndex(channel);
    const auto a = static_cast<std::size_t>(segment);
    const TQmCurvePoint& left = fPoints[c][a];
    const TQmCurvePoint& right = fPoints[c][a + 1];
    const TExtended u = fPointU[c][a];
    // t runs 0 ... 1 across the segment and s is 1 - t; at x = right.X both curvature factors are
    // 0 and the value is exactly right.Y. Segment must be 0 ... count - 2.
    const auto t = static_cast<float>((x - left.X) / u);
    const auto s = static_cast<float>(1 - TExtended(t));
    const TExtended tt = t;
    const TExtended ss = s;
    const TExtended curvature =
        (tt * tt * tt - tt) * fPointP[c][a + 1] + (ss * ss * ss - ss) * fPointP[c][a];
    return static_cast<float>(tt * right.Y + ss * left.Y + u * u * curvature / 6);
}

void TQmColorCurve::ComputeLut(TQmCurveChannel channel) {
    ComputeSecondDerivatives(channel);
    const std::size_t c = ChannelIndex(channel);
    const auto& p = fPoints[c];
    const std::int32_t n = fPointCount[c];
    TLut& lut = fLut[c];
    // Each segment fills the entries from its left X to its right X inclusive.
    for (std::int32_t a = 0; a + 1 < n; ++a) {
        // A shared end point is written by both of its segments, with the same value.
        for (std::int32_t x = p[a].X; x <= p[a + 1].X; ++x) {
            lut[static_cast<std::size_t>(x)] = TruncatedLevel(SplineValue(channel, a, x));
        }
    }
    const std::int32_t firstX = p[0].X;
    const std::int32_t lastX = p[static_cast<std::size_t>(n - 1)].X;
    // Below the first point the table is flat at its Y: a first point moved to (10, 30) makes
    // entries 0 ... 9 equal 30.
    std::fill(lut.begin(), lut.begin() + firstX, static_cast<std::uint8_t>(p[0].Y));
    // Above the last point the table repeats the entry at the last X, which is the last point's Y.
    std::fill(lut.begin() + lastX + 1, lut.end(), lut[static_cast<std::size_t>(lastX)]);
}

// --- Images ----------------------------------------------------------------------------------

void TQmColorCurve::AssignSource(const TQmBitmap& image) {
    // The copy is built and converted before the pointer is replaced, so copies of this curve
    // sharing the previous image keep seeing it unchanged.
    auto source = std::make_shared<TQmBitmap>();
    source->Assign(image);
    source->SetPixelFormat(qm24RGB);
    fSource = std::move(source);
}

void TQmColorCurve::Clear() {
    // A new empty image replaces the shared one instead of emptying it, as copies may still hold
    // it.
    fSource = std::make_shared<const TQmBitmap>();
}

void TQmColorCurve::ApplyCurve(TQmBitmap& bitmap) const {
    // When the preview image is empty too, the check below returns without touching anything.
    if (bitmap.IsEmpty()) {
        bitmap.Assign(*fSource);
    }
    // This processor has automatic conversion on, so another format is converted where it can be;
    // the pointer is not null, so PrepareOperation does not throw.
    const TImageProc proc = TImageProc::CreateFromBitmap(&bitmap);
    if (bitmap.IsEmpty() || !proc.PrepareOperation({qm24RGB})) {
        return;
    }
    // Each colour passes its own curve and then the master curve: one combined table each.
    TLut blue;
    TLut green;
    TLut red;
    const TLut& master = fLut[qmccRGB];
    // Colour curve first, master second. Example: a red curve mapping 100 to 120 and a master
    // mapping 120 to 140 give red[100] = 140.
    for (std::size_t v = 0; v < master.size(); ++v) {
        blue[v] = master[fLut[qmccBlue][v]];
        green[v] = master[fLut[qmccGreen][v]];
        red[v] = master[fLut[qmccRed][v]];
    }
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* pixel = bitmap.RowPointer(y);
        for (std::int32_t x = 0; x < bitmap.Width(); ++x, pixel += 3) {
            // qm24RGB rows hold blue, green, red per pixel, in that byte order.
            pixel[0] = blue[pixel[0]];
            pixel[1] = green[pixel[1]];
            pixel[2] = red[pixel[2]];
        }
    }
    proc.CompleteOperation();
}

}  // namespace quillmere
