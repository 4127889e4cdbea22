/*
 * Builds vector paths in output pixels from GDI shapes and feeds them to cairo. Shape helpers
 * compute each point in the box's own space, map it through an affine cairo matrix and append it
 * to a TQmPath. A TQmPath stores tagged segments of up to three points and keeps a running point
 * total. Ellipses, arcs and rounded corners become cubic Bézier pieces. Only AddTo touches cairo,
 * and there every coordinate is first made finite and bounded, so shapes may produce extreme
 * values until then.
 */
#include "io/metafile/gdi_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmere::metafile {
namespace {

// cairo keeps coordinates in 24.8 fixed point; points of a hostile file far beyond the picture
// are pulled in to where that arithmetic stays exact.
constexpr double CoordinateLimit = 4194304.0;

// Non-finite values go to 0 before clamping, because NaN fails every comparison and std::clamp
// would return the NaN itself, and an infinity would reach cairo unbounded.
double Limit(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return std::clamp(value, -CoordinateLimit, CoordinateLimit);
}

TQmPointD Centre(const TQmBox& box) {
    return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
}

TQmPointD OnEllipse(TQmPointD centre, double rx, double ry, double angle) {
    return {centre.x + rx * std::cos(angle), centre.y + ry * std::sin(angle)};
}

}  // namespace

// cairo transforms the coordinates in place, so they are copied into locals first.
TQmPointD TransformPoint(const cairo_matrix_t& matrix, TQmPointD point) {
    double x = point.x;
    double y = point.y;
    cairo_matrix_transform_point(&matrix, &x, &y);
    return {x, y};
}

void TQmPath::MoveTo(TQmPointD point) {
    fSegments.push_back({TOp::Move, {point, {}, {}}});
    // Move and Line count one point, Curve three and Close none; PointCount reports this sum.
    fPointCount += 1;
}

void TQmPath::LineTo(TQmPointD point) {
    fSegments.push_back({TOp::Line, {point, {}, {}}});
    fPointCount += 1;
}

void TQmPath::CurveTo(TQmPointD control1, TQmPointD control2, TQmPointD end) {
    fSegments.push_back({TOp::Curve, {control1, control2, end}});
    fPointCount += 3;
}

void TQmPath::Close() {
    // A Close on an empty path, or directly after another Close, adds nothing, so repeated closes
    // collapse to one.
    if (!fSegments.empty() && fSegments.back().op != TOp::Close) {
        fSegments.push_back({TOp::Close, {}});
    }
}

void TQmPath::Append(const TQmPath& other) {
    fSegments.insert(fSegments.end(), other.fSegments.begin(), other.fSegments.end());
    // The point count is summed rather than recounted, keeping it equal to the total of both
    // paths.
    fPointCount += other.fPointCount;
}

void TQmPath::Clear() {
    fSegments.clear();
    fPointCount = 0;
}

void TQmPath::AddTo(cairo_t* cr, double offset) const {
    for (const TSegment& segment : fSegments) {
        const TQmPointD* p = segment.points;
        switch (segment.op) {
            case TOp::Move:
                // Clamping comes before the offset, so even a clamped point is shifted by the half
                // pixel.
                cairo_move_to(cr, Limit(p[0].x) + offset, Limit(p[0].y) + offset);
                break;
            case TOp::Line:
                cairo_line_to(cr, Limit(p[0].x) + offset, Limit(p[0].y) + offset);
                break;
            case TOp::Curve:
                cairo_curve_to(cr, Limit(p[0].x) + offset, Limit(p[0].y) + offset,
                               Limit(p[1].x) + offset, Limit(p[1].y) + offset,
                               Limit(p[2].x) + offset, Limit(p[2].y) + offset);
                break;
            case TOp::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

void AddPolygonShape(TQmPath& path, const cairo_matrix_t& matrix, const TQmBox& box) {
    // Corners go top-left, top-right, bottom-right, bottom-left in box space; the winding in the
    // path follows whatever orientation the matrix gives.
    path.MoveTo(TransformPoint(matrix, {box.left, box.top}));
    path.LineTo(TransformPoint(matrix, {box.right, box.top}));
    path.LineTo(TransformPoint(matrix, {box.right, box.bottom}));
    path.LineTo(TransformPoint(matrix, {box.left, box.bottom}));
    path.Close();
}

void AddArcShape(TQmPath& path, const cairo_matrix_t& matrix, const TQmBox& box, double start,
                 double sweep, bool startFigure) {
    const TQmPointD centre = Centre(box);
    const double rx = (box.right - box.left) / 2;
    const double ry = (box.bottom - box.top) / 2;
    const TQmPointD first = TransformPoint(matrix, OnEllipse(centre, rx, ry, start));
    if (startFigure) {
        path.MoveTo(first);
    } else {
        path.LineTo(first);
    }
    // The first point is placed even for a zero or non-finite sweep, so an empty arc still moves
    // to, or joins, its start.
    if (!std::isfinite(sweep) || sweep == 0) {
        return;
    }
    // A cubic follows a quarter circle closely; split the sweep into pieces no larger.
    const int pieces = std::clamp(
        static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)), 1, 8);
    // Example: a sweep of 2π asks for 4 pieces of π/2, and the 1e-9 keeps an exact multiple like
    // this from rounding up to 5. A sweep of 10π asks for 20 and is clamped to 8, each piece then
    // spanning more than a quarter turn.
    const double step = sweep / pieces;
    // k is the distance along the tangent at which the control points sit; for a quarter turn it
    // is about 0.5523. A negative sweep gives a negative step and k, so the controls follow the
    // arc backwards.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double angle = start;
    for (int i = 0; i < pieces; ++i) {
        const double next = angle + step;
        const double c0 = std::cos(angle);
        const double s0 = std::sin(angle);
        const double c1 = std::cos(next);
        const double s1 = std::sin(next);
        // Each control point lies on the ellipse's tangent, (−sin, cos) scaled by k and the radii;
        // control1 is taken at the piece's start and control2 on the reversed tangent at its end.
        const TQmPointD control1{centre.x + rx * (c0 - k * s0), centre.y + ry * (s0 + k * c0)};
        const TQmPointD control2{centre.x + rx * (c1 + k * s1), centre.y + ry * (s1 - k * c1)};
        path.CurveTo(TransformPoint(matrix, control1), TransformPoint(matrix, control2),
                     TransformPoint(matrix, OnEllipse(centre, rx, ry, next)));
        angle = next;
    }
}

void AddEllipseShape(TQmPath& path, const cairo_matrix_t& matrix, const TQmBox& box) {
    // A full turn from angle 0, the middle of the box's right side, drawn as four quarter curves.
    AddArcShape(path, matrix, box, 0, 2 * std::numbers::pi, true);
    path.Close();
}

void AddRoundRectShape(TQmPath& path, const cairo_matrix_t& matrix, const TQmBox& box,
                       double cornerWidth, double cornerHeight) {
    const double width = std::abs(box.right - box.left);
    const double height = std::abs(box.bottom - box.top);
    // Corner sizes are taken as magnitudes and capped at the box sides, so a corner ellipse spans
    // at most the whole box.
    const double cw = std::min(std::abs(cornerWidth), width);
    const double ch = std::min(std::abs(cornerHeight), height);
    // A zero corner size on either axis gives a plain rectangle from the box as given.
    if (cw <= 0 || ch <= 0) {
        AddPolygonShape(path, matrix, box);
        return;
    }
    // The box is normalised so the corner boxes below stay inside it even when its corners are
    // given reversed.
    const double left = std::min(box.left, box.right);
    const double right = std::max(box.left, box.right);
    const double top = std::min(box.top, box.bottom);
    const double bottom = std::max(box.top, box.bottom);
    constexpr double pi = std::numbers::pi;
    // Corners clockwise from the top right, each a quarter of the corner ellipse.
    AddArcShape(path, matrix, {right - cw, top, right, top + ch}, -pi / 2, pi / 2, true);
    // Arcs after the first join with startFigure false, so the LineTo to each arc's start draws
    // the straight edge between two corners.
    AddArcShape(path, matrix, {right - cw, bottom - ch, right, bottom}, 0, pi / 2, false);
    AddArcShape(path, matrix, {left, bottom - ch, left + cw, bottom}, pi / 2, pi / 2, false);
    AddArcShape(path, matrix, {left, top, left + cw, top + ch}, pi, pi / 2, false);
    path.Close();
}

double AngleInBox(const TQmBox& box, TQmPointD point) {
    const TQmPointD centre = Centre(box);
    const double rx = (box.right - box.left) / 2;
    const double ry = (box.bottom - box.top) / 2;
    // Offsets are divided by the radii so a point on the ellipse yields its parameter angle rather
    // than its geometric one. A zero radius contributes 0 on that axis, and a point at the centre
    // gives atan2(0, 0), which is 0.
    const double dx = rx != 0 ? (point.x - centre.x) / rx : 0;
    const double dy = ry != 0 ? (point.y - centre.y) / ry : 0;
    return std::atan2(dy, dx);
}

}  // namespace quillmere::metafile
