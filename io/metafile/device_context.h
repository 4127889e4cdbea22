#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "io/metafile/dc_state.h"
#include "io/metafile/dib.h"
#include "io/metafile/gdi_path.h"

namespace quillmere::metafile {

/// How the device units of a metafile map onto the picture being drawn.
struct TQmDeviceSetup {
    cairo_matrix_t fDeviceToOutput{1, 0, 0, 1, 0, 0};
    /// Device units per millimetre, which fix the scale of the metric mapping modes.
    double fUnitsPerMmX = 96 / 25.4;
    double fUnitsPerMmY = 96 / 25.4;
    /// Mapping mode, window and viewport at the start of playback.
    TQmDcState fInitialState;
};

enum class TQmArcKind { Arc, Chord, Pie, ArcTo };

/// A corner of a gradient: where it lies (logical units) and its colour, each channel 0 ... 1.
struct TQmGradientVertex {
    TQmPointD fPoint;
    double fRed = 0;
    double fGreen = 0;
    double fBlue = 0;
};

/// What the items of a gradient fill are: triangles of three vertices shaded between their
/// colours, or rectangles between two opposite corners shaded from left to right or top to
/// bottom.
enum class TQmGradientMode { HorizontalRects, VerticalRects, Triangles };

/// Values of the drawing state that a record sets on its own.
enum class TQmDcSetting {
    MapMode,
    BkMode,
    PolyFillMode,
    Rop2,
    TextAlign,
    TextColor,
    BkColor,
    ArcDirection
};

/// The drawing state of a metafile being played and the drawing operations its records ask for,
/// painted through cairo into the picture. Logical coordinates go through the world transform,
/// the window-to-viewport mapping and the device-to-picture mapping of the setup; everything is
/// painted with an identity transformation in cairo, in picture pixels.
///
/// Nothing here fails: operations whose input makes no sense (a zero-sized bitmap, a singular
/// transform) are left out, as the platform's own device context would.
class TQmDeviceContext {
  public:
    TQmDeviceContext(cairo_t* cr, const TQmDeviceSetup& setup);
    ~TQmDeviceContext();
    TQmDeviceContext(const TQmDeviceContext&) = delete;
    TQmDeviceContext& operator=(const TQmDeviceContext&) = delete;

    /// Set when the file asked for more than playback allows (a path beyond MaxPathPoints).
    bool Broken() const { return fBroken; }
    TQmDcState& State() { return fState; }
    const TQmDcState& State() const { return fState; }
    cairo_t* Cairo() const { return fCairo; }
    const TQmDeviceSetup& Setup() const { return fSetup; }

    /// Sets a value as its record gives it: modes as numbers, colours as the file's COLORREFs.
    void ChangeSetting(TQmDcSetting setting, std::uint32_t value);

    // --- Coordinate spaces --------------------------------------------------------------------
    void SetMapMode(std::int32_t mode);
    void SetWindowOrg(TQmPointD origin);
    void SetWindowExt(TQmPointD extent);
    void SetViewportOrg(TQmPointD origin);
    void SetViewportExt(TQmPointD extent);
    void ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    /// Ignores transforms that are not finite or not invertible.
    void SetWorldTransform(const cairo_matrix_t& transform);
    void ModifyWorldTransform(const cairo_matrix_t& transform, std::uint32_t mode);

    cairo_matrix_t LogicalToOutput() const;
    TQmPointD ToOutput(TQmPointD logical) const;
    /// Whether the logical axes stay parallel to the picture's (no rotation or shear).
    bool AxisAligned() const;

    // --- Objects ------------------------------------------------------------------------------
    /// Makes a pen, brush, font or palette of an object table the current one; a region becomes
    /// the clipping. Free slots and placeholders change nothing.
    void SelectObject(const TQmGdiObject& object);
    /// Selects a stock object by its number; numbers of no object change nothing.
    void SelectStockObject(std::uint32_t stock);
    /// The colour table of the selected palette, for bitmaps of palette indices; null without one.
    const std::vector<TColor>* PaletteEntries() const;

    // --- Saved states -------------------------------------------------------------------------
    void SaveDC();
    /// A negative `which` pops that many states, a positive one returns to that saved state.
    void RestoreDC(std::int32_t which);

    // --- Lines and curves ---------------------------------------------------------------------
    void MoveTo(TQmPointD point);
    void LineTo(TQmPointD point);
    void Polyline(const std::vector<TQmPointD>& points);
    void PolylineTo(const std::vector<TQmPointD>& points);
    void PolyBezier(const std::vector<TQmPointD>& points);
    void PolyBezierTo(const std::vector<TQmPointD>& points);
    void PolyDraw(const std::vector<TQmPointD>& points, const std::vector<std::uint8_t>& types);
    void PolyPolyline(const std::vector<std::vector<TQmPointD>>& polylines);

    // --- Filled shapes ------------------------------------------------------------------------
    void Polygon(const std::vector<TQmPointD>& points);
    void PolyPolygon(const std::vector<std::vector<TQmPointD>>& polygons);
    void Rectangle(const TQmBox& box);
    void RoundRect(const TQmBox& box, double cornerWidth, double cornerHeight);
    void Ellipse(const TQmBox& box);
    void Arc(TQmArcKind kind, const TQmBox& box, TQmPointD start, TQmPointD end);
    void AngleArc(TQmPointD centre, double radius, double startDegrees, double sweepDegrees);
    void SetPixel(TQmPointD point, TColor color);
    /// Fills each item: three indices into `vertices` for a triangle; for a rectangle the first
    /// two, and 0. Items that name no vertex, or lie far outside the picture, are left out.
    void GradientFill(const std::vector<TQmGradientVertex>& vertices,
                      const std::vector<std::array<std::uint32_t, 3>>& items, TQmGradientMode mode);

    // --- Path bracket -------------------------------------------------------------------------
    void BeginPath();
    void EndPath();
    void AbortPath();
    void CloseFigure();
    void FillPath();
    void StrokePath();
    void StrokeAndFillPath();
    void SelectClipPath(std::int32_t mode);

    // --- Clipping -----------------------------------------------------------------------------
    void IntersectClipRect(const TQmBox& box);
    void ExcludeClipRect(const TQmBox& box);
    /// Combines a region in device units with the clipping; no region with RgnCopy removes all
    /// clipping.
    void SelectClipRegion(const TQmRegion* region, std::int32_t mode);

    // --- Regions (logical units) --------------------------------------------------------------
    void FillRegion(const TQmRegion& region, const TQmBrush& brush);
    void FrameRegion(const TQmRegion& region, const TQmBrush& brush, double width, double height);
    void InvertRegion(const TQmRegion& region);

    // --- Bitmaps ------------------------------------------------------------------------------
    /// A block transfer that uses no source: the brush, black, white or the inverted picture.
    void PatBlt(const TQmBox& box, std::uint32_t rop);
    /// Draws the source rectangle (bitmap pixels, top row 0) of the bitmap stretched onto the
    /// destination box (logical units) with the raster operation. `constantAlpha` below 255
    /// blends the source in, as alpha blending records do.
    void StretchBlt(TQmDib& source, const TQmBox& sourceRect, const TQmBox& dest, std::uint32_t rop,
                    std::uint8_t constantAlpha = 255);
    /// As StretchBlt, with the source rectangle as device-independent bitmap records give it:
    /// counted from the bottom row in bottom-up bitmaps.
    void StretchDiBits(TQmDib& source, const TQmBox& sourceRect, const TQmBox& dest,
                       std::uint32_t rop);

    // --- Helpers for text and brushes ---------------------------------------------------------
    /// Fills a path in picture pixels with a colour, ignoring the mix mode.
    void FillOutputPath(const TQmPath& path, TColor color);
    /// The colour a COLORREF of the file stands for: palette indexes resolve through the
    /// selected palette.
    TColor ResolveColor(std::uint32_t colorRef) const;

  private:
    enum class TQmPaint { Stroke, FillAndStroke };

    void Emit(const TQmPath& shape, TQmPaint paint, const TQmPath* outline = nullptr);
    /// Polylines, or polygons when `closed`, in picture pixels; figures of fewer than two points
    /// are left out.
    TQmPath FiguresToOutput(const std::vector<std::vector<TQmPointD>>& figures, bool closed) const;
    /// A path for an operation that continues from the current position (a new figure unless it
    /// extends the open figure of the path bracket), and where such a path goes when built.
    TQmPath StartFromCurrent(const cairo_matrix_t& logicalToOutput) const;
    void FinishFromCurrent(const TQmPath& path);
    bool StrokeWithPen(const TQmPath& path);
    bool FillWithBrush(const TQmPath& path, const TQmBrush& brush, cairo_fill_rule_t rule);
    cairo_fill_rule_t CurrentFillRule() const;
    /// Sets cairo's operator for the mix mode and adjusts the colour; false: draw nothing.
    bool ApplyMixMode(TColor& color);
    bool SetBrushSource(const TQmBrush& brush);
    double PenWidthInPixels() const;
    void ClipToPath(const TQmPath& path, cairo_fill_rule_t rule);
    void ExcludePath(const TQmPath& path);
    /// Builds a box-shaped figure for filling and for its outline.
    template <typename TBuild>
    void BuildBoxShapes(const TQmBox& box, TQmPath& fill, TQmPath& outline, TBuild build) const;
    TQmPath BoxToOutput(const TQmBox& box) const;
    void PageScale(double& sx, double& sy) const;

    cairo_t* fCairo;
    TQmDeviceSetup fSetup;
    TQmDcState fState;
    std::vector<TQmDcState> fSaved;
    bool fBroken = false;

    bool fInPath = false;
    bool fFigureOpen = false;
    TQmPath fPath;
    /// The bitmap under the pattern source last set, kept until another one replaces it.
    std::shared_ptr<TQmDib> fBrushTile;
};

/// Most states SaveDC may stack up; further saves are ignored.
inline constexpr std::size_t MaxSavedStates = 1024;
/// Most points the path bracket may hold; a file that needs more is treated as broken.
inline constexpr std::size_t MaxPathPoints = std::size_t{1} << 22;

}  // namespace quillmere::metafile
