#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmere::metafile {

struct TQmPointD {
    double x = 0;
    double y = 0;
};

/// An axis-aligned box given by two corners, in whatever space its user works in.
struct TQmBox {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

TQmPointD TransformPoint(const cairo_matrix_t& matrix, TQmPointD point);

/// Figures in output pixels, built from the shapes a metafile draws. Drawing records build one
/// and paint it at once; inside a path bracket they add to the bracket's path instead, which
/// later fills, strokes or clips. Lines and curves continue from the end of what comes before
/// them, so a path that continues the bracket's open figure starts without a MoveTo.
class TQmPath {
  public:
    void MoveTo(TQmPointD point);
    void LineTo(TQmPointD point);
    void CurveTo(TQmPointD control1, TQmPointD control2, TQmPointD end);
    void Close();
    void Append(const TQmPath& other);
    void Clear();

    bool Empty() const { return fSegments.empty(); }
    bool EndsClosed() const { return !fSegments.empty() && fSegments.back().op == TOp::Close; }
    std::size_t PointCount() const { return fPointCount; }

    /// Adds the figures to cairo's current path, shifted by `offset` pixels on both axes (strokes
    /// of odd widths sit on pixel centres). Expects an identity transformation in cairo.
    void AddTo(cairo_t* cr, double offset) const;

  private:
    enum class TOp : std::uint8_t { Move, Line, Curve, Close };
    struct TSegment {
        TOp op;
        TQmPointD points[3];
    };
    std::vector<TSegment> fSegments;
    std::size_t fPointCount = 0;
};

// --- Shapes -----------------------------------------------------------------------------------
// Each builds its shape in the box's space and maps every point through `matrix` into the path;
// curves stay Bézier curves because the mapping is affine. Angles are in radians, measured in
// the box's space with a point at angle a lying at (cx + rx cos a, cy + ry sin a).

void AddPolygonShape(TQmPath& path, const cairo_matrix_t& matrix, const TQmBox& box);
void AddEllipseShape(TQmPath& path, const cairo_matrix_t& matrix, const TQmBox& box);
void AddRoundRectShape(TQmPath& path, const cairo_matrix_t& matrix, const TQmBox& box,
                       double cornerWidth, double cornerHeight);
/// Appends an elliptic arc; it starts a new figure when `startFigure`, else joins the open one
/// with a straight line.
void AddArcShape(TQmPath& path, const cairo_matrix_t& matrix, const TQmBox& box, double start,
                 double sweep, bool startFigure);
/// The angle of a point seen from the centre of the box's ellipse, in the sense used above.
double AngleInBox(const TQmBox& box, TQmPointD point);

}  // namespace quillmere::metafile
