/*
 * Draws the records of a device-context command stream onto a cairo context, keeping a state
 * record of mapping, transforms, selected pen, brush, font, palette, mix and background modes, and
 * the current position. Every coordinate is turned into output pixels by LogicalToOutput before it
 * reaches cairo, so the cairo matrix stays at identity and only the clip and operator live in
 * cairo itself. Drawing calls build a TQmPath and hand it to Emit or FinishFromCurrent. Inside a
 * BeginPath bracket those append to fPath instead of painting, and FillPath, StrokePath,
 * StrokeAndFillPath or SelectClipPath later consume it. SaveDC and RestoreDC push and pop the
 * state record in step with cairo_save and cairo_restore, so the clip is restored together with
 * the rest of the state.
 */
#include "io/metafile/device_context.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace quillmere::metafile {
namespace {

constexpr double Pi = std::numbers::pi;
constexpr double OutsideLimit = 4194304.0;  // the far edge of "everywhere" for exclusions
constexpr double MaxPenPixels = 100000.0;

// Raster operations of block transfers.
constexpr std::uint32_t RopSrcPaint = 0x00EE0086;
constexpr std::uint32_t RopSrcAnd = 0x008800C6;
constexpr std::uint32_t RopSrcInvert = 0x00660046;
constexpr std::uint32_t RopNotSrcCopy = 0x00330008;
constexpr std::uint32_t RopPatInvert = 0x005A0049;
constexpr std::uint32_t RopDstInvert = 0x00550009;
constexpr std::uint32_t RopBlackness = 0x00000042;
constexpr std::uint32_t RopWhiteness = 0x00FF0062;
constexpr std::uint32_t RopNop = 0x00AA0029;

// Ways of combining a transform with the world transform.
constexpr std::uint32_t MwtIdentity = 1;
constexpr std::uint32_t MwtLeftMultiply = 2;
constexpr std::uint32_t MwtRightMultiply = 3;
constexpr std::uint32_t MwtSet = 4;

// Hatch styles of hatched brushes.
constexpr std::int32_t HsHorizontal = 0;
constexpr std::int32_t HsVertical = 1;
constexpr std::int32_t HsFDiagonal = 2;
constexpr std::int32_t HsBDiagonal = 3;
constexpr std::int32_t HsCross = 4;
constexpr std::int32_t HsDiagCross = 5;

constexpr TColor Black = 0x000000;
constexpr TColor White = 0xFFFFFF;

// Numbers of the stock objects.
enum : std::uint32_t {
    StockWhiteBrush = 0,
    StockLtGrayBrush = 1,
    StockGrayBrush = 2,
    StockDkGrayBrush = 3,
    StockBlackBrush = 4,
    StockNullBrush = 5,
    StockWhitePen = 6,
    StockBlackPen = 7,
    StockNullPen = 8,
    StockOemFixedFont = 10,
    StockDefaultPalette = 15,
    StockDefaultGuiFont = 17,
    StockDcBrush = 18,
    StockDcPen = 19
};

// Lets TPatternPtr release a cairo pattern with cairo_pattern_destroy when it leaves scope, so the
// early returns below need no manual cleanup.
struct TPatternDeleter {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using TPatternPtr = std::unique_ptr<cairo_pattern_t, TPatternDeleter>;

// Sets an opaque cairo source from a packed colour by scaling each 0..255 channel to 0..1; for
// example, a red channel of 0x80 becomes about 0.502.
void SetSourceColor(cairo_t* cr, TColor color) {
    cairo_set_source_rgb(cr, ColorRed(color) / 255.0, ColorGreen(color) / 255.0,
                         ColorBlue(color) / 255.0);
}

// Checks every coefficient, since a NaN or infinity in any one of them would spread into every
// point transformed later.
bool Finite(const cairo_matrix_t& m) {
    return std::isfinite(m.xx) && std::isfinite(m.yx) && std::isfinite(m.xy) &&
           std::isfinite(m.yy) && std::isfinite(m.x0) && std::isfinite(m.y0);
}

// Inverts a copy so the caller's matrix is left untouched; a singular matrix, such as one with a
// zero scale, fails the cairo inversion and is rejected.
bool Invertible(const cairo_matrix_t& m) {
    cairo_matrix_t copy = m;
    return Finite(m) && cairo_matrix_invert(&copy) == CAIRO_STATUS_SUCCESS;
}

// cairo_matrix_multiply applies its first operand before its second, so the result maps a point
// through `first` and then through `then`.
cairo_matrix_t Multiply(const cairo_matrix_t& first, const cairo_matrix_t& then) {
    cairo_matrix_t result;
    cairo_matrix_multiply(&result, &first, &then);
    return result;
}

// Uses a tolerance relative to the matrix's overall size, so tiny rounding residue in the shear
// terms still counts as aligned. A zero matrix gives a scale of 0 and passes, because 0 <= 0.
bool IsAxisAligned(const cairo_matrix_t& m) {
    const double scale = std::abs(m.xx) + std::abs(m.yy) + std::abs(m.xy) + std::abs(m.yx);
    return std::abs(m.xy) <= 1e-9 * scale && std::abs(m.yx) <= 1e-9 * scale;
}

// Reorders two corners into left <= right and top <= bottom, so mirrored transforms still produce
// a box with positive extents.
TQmBox Normalized(TQmPointD a, TQmPointD b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

/// The outline of a box drawn with a one-pixel pen covers its left and top edges but stops one
/// pixel short of the right and bottom ones, like the filled interior.
TQmBox OutlineBox(const TQmBox& box) {
    // For example, the box 10,10,20,20 gives the outline 10,10,19,19. The max keeps a box narrower
    // than one pixel from turning inside out.
    return {box.left, box.top, std::max(box.left, box.right - 1),
            std::max(box.top, box.bottom - 1)};
}

// Sweeps from start to end in the requested direction and never returns zero: equal angles give a
// full turn. For example, start 0, end pi/2 and negative gives pi/2 - 2pi = -3pi/2.
double SweepBetween(double start, double end, bool negative) {
    double sweep = end - start;
    if (negative) {
        if (sweep >= 0) {
            sweep -= 2 * Pi;
        }
    } else if (sweep <= 0) {
        sweep += 2 * Pi;
    }
    return sweep;
}

// The identity matrix, used where a shape's coordinates are already in output pixels.
const cairo_matrix_t Identity{1, 0, 0, 1, 0, 0};

/// An 8 x 8 tile of a hatch style in the hatch colour over the background (or over nothing).
TQmSurfacePtr HatchTile(std::int32_t hatch, TColor color, bool opaque, TColor background) {
    // Each call builds a fresh image surface; a failed creation returns null, and SetBrushSource
    // then skips the fill.
    TQmSurfacePtr tile(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
    if (cairo_surface_status(tile.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    // cairo requires a flush before its pixel data is written directly and a mark_dirty
    // afterwards; without those calls it could keep stale cached contents.
    cairo_surface_flush(tile.get());
    unsigned char* data = cairo_image_surface_get_data(tile.get());
    const int stride = cairo_image_surface_get_stride(tile.get());
    // Builds a premultiplied ARGB32 word with full alpha, so an opaque colour needs no
    // premultiplying.
    const auto pixel = [](TColor c) {
        return 0xFF000000u | (std::uint32_t{ColorRed(c)} << 16) |
               (std::uint32_t{ColorGreen(c)} << 8) | ColorBlue(c);
    };
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < 8; ++x) {
            // Lines fall on row 3 and column 3, the main diagonal x == y and the anti-diagonal x +
            // y == 7. Because the pattern repeats every 8 pixels, these join into continuous
            // hatching across tiles.
            const bool horizontal = y == 3;
            const bool vertical = x == 3;
            const bool forward = x == y;
            const bool backward = x + y == 7;
            bool on = false;
            switch (hatch) {
                case HsHorizontal:
                    on = horizontal;
                    break;
                case HsVertical:
                    on = vertical;
                    break;
                case HsFDiagonal:
                    on = forward;
                    break;
                case HsBDiagonal:
                    on = backward;
                    break;
                case HsCross:
                    on = horizontal || vertical;
                    break;
                case HsDiagCross:
                    on = forward || backward;
                    break;
                // Unknown hatch numbers fall back to horizontal lines rather than leaving the area
                // blank.
                default:
                    on = horizontal;
                    break;
            }
            // Off pixels take the background colour in opaque background mode; otherwise they are
            // fully transparent, so the existing drawing shows through.
            row[x] = on ? pixel(color) : opaque ? pixel(background) : 0u;
        }
    }
    cairo_surface_mark_dirty(tile.get());
    return tile;
}

/// The dash pattern of a styled pen in picture pixels; empty for solid lines. Geometric pens
/// stretch the standard patterns with their width, and their user styles count in logical units.
std::vector<double> PenDashes(const TQmPen& pen, double width, double logicalScale) {
    // Geometric pens scale the standard patterns by their pixel width. For example, a dashed pen 3
    // pixels wide gives {54, 18}, while a cosmetic pen keeps {18, 6}.
    const bool geometric = !pen.fCosmetic;
    std::vector<double> dashes;
    switch (pen.fStyle & PsStyleMask) {
        case PsDash:
            dashes = {18, 6};
            break;
        case PsDot:
            dashes = {3, 3};
            break;
        case PsDashDot:
            dashes = {9, 6, 3, 6};
            break;
        case PsDashDotDot:
            dashes = {9, 3, 3, 3, 3, 3};
            break;
        case PsAlternate:
            dashes = {1, 1};
            break;
        // User dash lengths are clamped to 0..1e5 pixels, and non-finite values become 0, so a bad
        // record cannot hand cairo an unusable dash array.
        case PsUserStyle:
            for (double length : pen.fUserDashes) {
                const double pixels = length * (geometric ? logicalScale : 1.0);
                dashes.push_back(std::isfinite(pixels) ? std::clamp(pixels, 0.0, 1e5) : 0.0);
            }
            return dashes;
        default:
            return dashes;
    }
    for (double& length : dashes) {
        length *= geometric ? width : 1.0;
    }
    return dashes;
}

/// Whether a point in picture pixels is one cairo can draw at: finite and not absurdly far out.
bool Drawable(TQmPointD p) {
    // Corners beyond +/-4e6 pixels, or non-finite ones, are refused here, so GradientFill skips
    // the whole item rather than passing cairo extreme coordinates.
    return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) < 4e6 && std::abs(p.y) < 4e6;
}

/// A mesh shading the triangle between its corners' colours, and its area.
TPatternPtr TriangleGradient(const cairo_matrix_t& m, const TQmGradientVertex* const corners[3],
                             TQmPath& area) {
    // Builds one mesh patch with three sides. cairo interpolates the three corner colours across
    // it, and `area` receives the same triangle so that the fill covers exactly the shaded region.
    TPatternPtr pattern(cairo_pattern_create_mesh());
    cairo_mesh_pattern_begin_patch(pattern.get());
    for (int k = 0; k < 3; ++k) {
        const TQmPointD p = TransformPoint(m, corners[k]->fPoint);
        if (k == 0) {
            cairo_mesh_pattern_move_to(pattern.get(), p.x, p.y);
            area.MoveTo(p);
        } else {
            cairo_mesh_pattern_line_to(pattern.get(), p.x, p.y);
            area.LineTo(p);
        }
        cairo_mesh_pattern_set_corner_color_rgb(pattern.get(), static_cast<unsigned>(k),
                                                corners[k]->fRed, corners[k]->fGreen,
                                                corners[k]->fBlue);
    }
    cairo_mesh_pattern_end_patch(pattern.get());
    area.Close();
    return pattern;
}

/// A linear gradient across the rectangle between two opposite corners, and its area.
TPatternPtr RectGradient(const cairo_matrix_t& m, const TQmGradientVertex& a,
                         const TQmGradientVertex& b, bool horizontal, TQmPath& area) {
    // The box is taken in logical units, and AddPolygonShape maps it with m, so rotated transforms
    // give a rotated rectangle to fill.
    const TQmBox box{a.fPoint.x, a.fPoint.y, b.fPoint.x, b.fPoint.y};
    const TQmPointD from = TransformPoint(m, a.fPoint);
    // The gradient runs from corner a to the point that shares a's y (horizontal) or a's x
    // (vertical). The colour therefore changes along only one axis, while the other axis keeps it
    // constant.
    const TQmPointD to = TransformPoint(
        m, horizontal ? TQmPointD{b.fPoint.x, a.fPoint.y} : TQmPointD{a.fPoint.x, b.fPoint.y});
    TPatternPtr pattern(cairo_pattern_create_linear(from.x, from.y, to.x, to.y));
    cairo_pattern_add_color_stop_rgb(pattern.get(), 0, a.fRed, a.fGreen, a.fBlue);
    cairo_pattern_add_color_stop_rgb(pattern.get(), 1, b.fRed, b.fGreen, b.fBlue);
    AddPolygonShape(area, m, box);
    return pattern;
}

}  // namespace

// Resets cairo's matrix to identity, because every point this class draws is already in output
// pixels. The initial state comes from the setup, so a player can start from non-default modes.
TQmDeviceContext::TQmDeviceContext(cairo_t* cr, const TQmDeviceSetup& setup)
    : fCairo(cr), fSetup(setup), fState(setup.fInitialState) {
    cairo_identity_matrix(fCairo);
}

// Undoes one cairo_save for each state still on the stack, leaving the caller's cairo context with
// the save depth it had at construction.
TQmDeviceContext::~TQmDeviceContext() {
    for (std::size_t i = 0; i < fSaved.size(); ++i) {
        cairo_restore(fCairo);
    }
}

void TQmDeviceContext::ChangeSetting(TQmDcSetting setting, std::uint32_t value) {
    // The raw value is reinterpreted as signed for mode settings. Colours are resolved at once, so
    // a later palette change does not alter a text or background colour that is already set.
    const auto number = static_cast<std::int32_t>(value);
    switch (setting) {
        case TQmDcSetting::MapMode:
            SetMapMode(number);
            break;
        case TQmDcSetting::BkMode:
            fState.fBkMode = number;
            break;
        case TQmDcSetting::PolyFillMode:
            fState.fPolyFillMode = number;
            break;
        case TQmDcSetting::Rop2:
            fState.fRop2 = number;
            break;
        case TQmDcSetting::TextAlign:
            fState.fTextAlign = value;
            break;
        case TQmDcSetting::TextColor:
            fState.fTextColor = ResolveColor(value);
            break;
        case TQmDcSetting::BkColor:
            fState.fBkColor = ResolveColor(value);
            break;
        case TQmDcSetting::ArcDirection:
            fState.fArcDirection = number;
            break;
    }
}

// --- Coordinate spaces ------------------------------------------------------------------------

void TQmDeviceContext::SetMapMode(std::int32_t mode) {
    // Mode numbers outside the MmText..MmAnisotropic range are ignored, and the previous mode
    // stays.
    if (mode >= MmText && mode <= MmAnisotropic) {
        fState.fMapMode = mode;
    }
}

void TQmDeviceContext::SetWindowOrg(TQmPointD origin) {
    fState.fWindowOrg = origin;
}

void TQmDeviceContext::SetWindowExt(TQmPointD extent) {
    // Zero or non-finite extents are rejected, so PageScale never divides by zero or produces NaN
    // from the window extent.
    if (extent.x != 0 && extent.y != 0 && std::isfinite(extent.x) && std::isfinite(extent.y)) {
        fState.fWindowExt = extent;
    }
}

void TQmDeviceContext::SetViewportOrg(TQmPointD origin) {
    fState.fViewportOrg = origin;
}

void TQmDeviceContext::SetViewportExt(TQmPointD extent) {
    if (extent.x != 0 && extent.y != 0 && std::isfinite(extent.x) && std::isfinite(extent.y)) {
        fState.fViewportExt = extent;
    }
}

void TQmDeviceContext::ScaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
    // A zero denominator leaves the extent unchanged; the scaled result still passes through
    // SetWindowExt, so a zero numerator is also ignored.
    if (xDenom != 0 && yDenom != 0) {
        SetWindowExt({fState.fWindowExt.x * xNum / xDenom, fState.fWindowExt.y * yNum / yDenom});
    }
}

void TQmDeviceContext::ScaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
    // Mirrors ScaleWindowExt: zero denominators are ignored, and SetViewportExt rejects a result
    // that is zero or not finite.
    if (xDenom != 0 && yDenom != 0) {
        SetViewportExt(
            {fState.fViewportExt.x * xNum / xDenom, fState.fViewportExt.y * yNum / yDenom});
    }
}

void TQmDeviceContext::SetWorldTransform(const cairo_matrix_t& transform) {
    // A singular or non-finite transform is dropped, so LogicalToOutput always stays invertible as
    // far as the world part is concerned.
    if (Invertible(transform)) {
        fState.fWorld = transform;
    }
}

void TQmDeviceContext::ModifyWorldTransform(const cairo_matrix_t& transform, std::uint32_t mode) {
    switch (mode) {
        case MwtIdentity:
            fState.fWorld = Identity;
            break;
        case MwtLeftMultiply:
            // The new transform applies first, then the old one.
            SetWorldTransform(Multiply(transform, fState.fWorld));
            break;
        case MwtRightMultiply:
            // Multiply applies the old world transform first and the new transform after it.
            SetWorldTransform(Multiply(fState.fWorld, transform));
            break;
        case MwtSet:
            SetWorldTransform(transform);
            break;
        // Unknown modes leave the world transform unchanged.
        default:
            break;
    }
}

void TQmDeviceContext::PageScale(double& sx, double& sy) const {
    // Metric modes fix the size of a logical unit in millimetres; y grows upwards in all of them.
    const auto metric = [&](double millimetres) {
        // sx is logical unit size in millimetres times output units per millimetre. For example,
        // MmLoMetric (0.1 mm) at 4 units per mm gives sx = 0.4 and sy = -0.4, and the negative sy
        // makes y grow upwards.
        sx = fSetup.fUnitsPerMmX * millimetres;
        sy = -fSetup.fUnitsPerMmY * millimetres;
    };
    switch (fState.fMapMode) {
        case MmLoMetric:
            metric(0.1);
            return;
        case MmHiMetric:
            metric(0.01);
            return;
        case MmLoEnglish:
            metric(0.254);
            return;
        case MmHiEnglish:
            metric(0.0254);
            return;
        case MmTwips:
            metric(25.4 / 1440);
            return;
        case MmIsotropic:
        case MmAnisotropic: {
            // The extents are never zero or non-finite, because the setters reject such values.
            sx = fState.fViewportExt.x / fState.fWindowExt.x;
            sy = fState.fViewportExt.y / fState.fWindowExt.y;
            if (fState.fMapMode == MmIsotropic) {
                // Isotropic mapping uses the smaller magnitude on both axes but keeps each sign.
                // For example, a viewport of 200,-100 over a window of 100,100 gives 2 and -1,
                // which become 1 and -1.
                const double s = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(s, sx);
                sy = std::copysign(s, sy);
            }
            return;
        }
        // MmText and any other mode map one logical unit to one device unit, with y growing
        // downwards.
        default:
            sx = 1;
            sy = 1;
            return;
    }
}

cairo_matrix_t TQmDeviceContext::LogicalToOutput() const {
    double sx = 1;
    double sy = 1;
    PageScale(sx, sy);
    // Maps the window origin onto the viewport origin: x' = (x - windowOrg.x) * sx +
    // viewportOrg.x, which is written out as the translation term.
    const cairo_matrix_t page{sx,
                              0,
                              0,
                              sy,
                              fState.fViewportOrg.x - fState.fWindowOrg.x * sx,
                              fState.fViewportOrg.y - fState.fWindowOrg.y * sy};
    // Applies the world transform first, then the page mapping, then the setup's device-to-output
    // matrix. The result is rebuilt on every call, so it always reflects the current state.
    return Multiply(Multiply(fState.fWorld, page), fSetup.fDeviceToOutput);
}

TQmPointD TQmDeviceContext::ToOutput(TQmPointD logical) const {
    return TransformPoint(LogicalToOutput(), logical);
}

bool TQmDeviceContext::AxisAligned() const {
    return IsAxisAligned(LogicalToOutput());
}

// --- Objects ----------------------------------------------------------------------------------

void TQmDeviceContext::SelectObject(const TQmGdiObject& object) {
    // A palette is copied into shared, immutable storage, so saved states can share it and
    // selecting another palette later cannot change one that is already saved. A region replaces
    // the clip as if selected in copy mode.
    if (const auto* pen = std::get_if<TQmPen>(&object)) {
        fState.fPen = *pen;
    } else if (const auto* brush = std::get_if<TQmBrush>(&object)) {
        fState.fBrush = *brush;
    } else if (const auto* font = std::get_if<TQmFont>(&object)) {
        fState.fFont = *font;
    } else if (const auto* palette = std::get_if<TQmPalette>(&object)) {
        fState.fPalette = std::make_shared<const TQmPalette>(*palette);
    } else if (const auto* region = std::get_if<TQmRegion>(&object)) {
        SelectClipRegion(region, RgnCopy);
    }
}

void TQmDeviceContext::SelectStockObject(std::uint32_t stock) {
    // Resets the whole brush before setting its colour, so a hatch or pattern from an earlier
    // brush does not carry over.
    const auto solidBrush = [&](TColor color) {
        fState.fBrush = TQmBrush{};
        fState.fBrush.fColor = color;
    };
    const auto pen = [&](std::uint32_t style, TColor color) {
        // Stock pens are cosmetic with width 0, so PenWidthInPixels draws them one pixel wide at
        // any scale.
        fState.fPen = TQmPen{style, 0, true, color, {}};
    };
    switch (stock) {
        case StockWhiteBrush:
            solidBrush(0xFFFFFF);
            break;
        case StockLtGrayBrush:
            solidBrush(0xC0C0C0);
            break;
        case StockGrayBrush:
            solidBrush(0x808080);
            break;
        case StockDkGrayBrush:
            solidBrush(0x404040);
            break;
        case StockBlackBrush:
            solidBrush(0x000000);
            break;
        case StockNullBrush:
            fState.fBrush = TQmBrush{};
            fState.fBrush.fStyle = TQmBrushStyle::Null;
            break;
        case StockDcBrush:
            solidBrush(0xFFFFFF);
            break;
        case StockWhitePen:
            pen(PsSolid, 0xFFFFFF);
            break;
        case StockBlackPen:
        case StockDcPen:
            pen(PsSolid, 0x000000);
            break;
        case StockNullPen:
            pen(PsNull, 0x000000);
            break;
        case StockDefaultPalette:
            fState.fPalette.reset();
            break;
        default:
            // Stock numbers 10 to 17, apart from the palette at 15, reset the font to its default;
            // any other unlisted number changes nothing.
            if (stock >= StockOemFixedFont && stock <= StockDefaultGuiFont) {
                fState.fFont = TQmFont{};
            }
            break;
    }
}

const std::vector<TColor>* TQmDeviceContext::PaletteEntries() const {
    // Returns null when no palette is selected, and the pointer stays valid only until the palette
    // changes.
    return fState.fPalette ? &fState.fPalette->fEntries : nullptr;
}

// --- Saved states -----------------------------------------------------------------------------

void TQmDeviceContext::SaveDC() {
    // Pushes beyond MaxSavedStates are dropped without a matching cairo_save, which keeps the two
    // stacks the same depth for RestoreDC and the destructor.
    if (fSaved.size() >= MaxSavedStates) {
        return;
    }
    fSaved.push_back(fState);
    cairo_save(fCairo);
}

void TQmDeviceContext::RestoreDC(std::int32_t which) {
    // A negative value counts back from the top and a positive value names an absolute level. With
    // depth 3, -1 keeps 2 (one pop) and 1 keeps 0 (all popped). Zero, or a level beyond the depth,
    // is ignored.
    const std::int64_t depth = static_cast<std::int64_t>(fSaved.size());
    std::int64_t keep = 0;
    if (which < 0 && -std::int64_t{which} <= depth) {
        keep = depth + which;
    } else if (which > 0 && which <= depth) {
        keep = which - 1;
    } else {
        return;
    }
    while (static_cast<std::int64_t>(fSaved.size()) > keep) {
        // Each pop restores the cairo state as well, so clipping set since that save is undone
        // together with the state record.
        fState = std::move(fSaved.back());
        fSaved.pop_back();
        cairo_restore(fCairo);
    }
}

// --- Painting ---------------------------------------------------------------------------------

bool TQmDeviceContext::ApplyMixMode(TColor& color) {
    // Sets the cairo operator as a side effect. Callers must reset it to OVER afterwards, and a
    // false result, given only for R2Nop, means nothing should be drawn.
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    switch (fState.fRop2) {
        case R2Nop:
            return false;
        case R2Black:
            color = Black;
            break;
        case R2White:
            color = White;
            break;
        case R2NotCopyPen:
            // Inverts each channel within 24 bits; for example, 0x336699 becomes 0xCC9966.
            color = ~color & White;
            break;
        case R2Not:
            // Difference against white inverts the destination whatever the pen colour is.
            color = White;
            op = CAIRO_OPERATOR_DIFFERENCE;
            break;
        case R2XorPen:
        case R2NotXorPen:
            op = CAIRO_OPERATOR_DIFFERENCE;
            break;
        case R2MaskPen:
            op = CAIRO_OPERATOR_DARKEN;
            break;
        case R2MergePen:
            op = CAIRO_OPERATOR_LIGHTEN;
            break;
        default:
            break;
    }
    cairo_set_operator(fCairo, op);
    return true;
}

double TQmDeviceContext::PenWidthInPixels() const {
    const TQmPen& pen = fState.fPen;
    // Cosmetic pens, and widths that are zero, negative or NaN, are always one pixel wide.
    if (pen.fCosmetic || !(pen.fWidth > 0)) {
        return 1;
    }
    const cairo_matrix_t m = LogicalToOutput();
    // The square root of the absolute determinant is the average linear scale. For example, a
    // scale of 3 on both axes gives sqrt(9) = 3, so a 2-unit pen becomes 6 pixels, clamped to
    // 1..MaxPenPixels.
    const double scale = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
    const double width = pen.fWidth * scale;
    return std::isfinite(width) ? std::clamp(width, 1.0, MaxPenPixels) : 1.0;
}

bool TQmDeviceContext::StrokeWithPen(const TQmPath& path) {
    const TQmPen& pen = fState.fPen;
    const std::uint32_t style = pen.fStyle & PsStyleMask;
    TColor color = pen.fColor;
    // A null style, an empty path or the R2Nop mix mode draws nothing, and the caller learns this
    // from the false result.
    if (style == PsNull || path.Empty() || !ApplyMixMode(color)) {
        return false;
    }
    const double width = PenWidthInPixels();
    // One-pixel (and other odd-width) lines are centred on pixel centres so they come out crisp.
    const double offset = static_cast<std::int64_t>(std::lround(width)) % 2 == 1 ? 0.5 : 0.0;
    cairo_new_path(fCairo);
    path.AddTo(fCairo, offset);
    cairo_set_line_width(fCairo, width);
    const bool geometric = !pen.fCosmetic;
    const std::uint32_t cap = pen.fStyle & PsEndCapMask;
    const std::uint32_t join = pen.fStyle & PsJoinMask;
    // Cosmetic pens always use butt caps and mitre joins. Geometric pens take their cap and join
    // from the style bits, with round as the fallback for both.
    cairo_set_line_cap(fCairo, !geometric              ? CAIRO_LINE_CAP_BUTT
                               : cap == PsEndCapSquare ? CAIRO_LINE_CAP_SQUARE
                               : cap == PsEndCapFlat   ? CAIRO_LINE_CAP_BUTT
                                                       : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(fCairo, !geometric || join == PsJoinMiter ? CAIRO_LINE_JOIN_MITER
                                : join == PsJoinBevel             ? CAIRO_LINE_JOIN_BEVEL
                                                                  : CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(fCairo, std::clamp(fState.fMiterLimit, 1.0, 100.0));

    const cairo_matrix_t m = LogicalToOutput();
    const std::vector<double> dashes =
        PenDashes(pen, width, std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx)));
    // For example, a cosmetic alternate pen gives {1, 1}, which totals 2 and is still dashed. A
    // dot pattern scaled below that would draw solid.
    const double total = std::accumulate(dashes.begin(), dashes.end(), 0.0);
    // Dashes too fine to see would only cost time: draw those lines solid.
    if (!dashes.empty() && total >= 2) {
        // In opaque background mode the whole line is first stroked in the background colour, with
        // the path preserved, so the gaps between dashes show that colour.
        if (fState.fBkMode == BkOpaque) {
            SetSourceColor(fCairo, fState.fBkColor);
            cairo_stroke_preserve(fCairo);
        }
        cairo_set_dash(fCairo, dashes.data(), static_cast<int>(dashes.size()), 0);
    }
    SetSourceColor(fCairo, color);
    cairo_stroke(fCairo);
    // The dash and operator are reset so that later fills and strokes start from solid lines and
    // OVER.
    cairo_set_dash(fCairo, nullptr, 0, 0);
    cairo_set_operator(fCairo, CAIRO_OPERATOR_OVER);
    return true;
}

bool TQmDeviceContext::SetBrushSource(const TQmBrush& brush) {
    if (brush.fStyle == TQmBrushStyle::Hatched) {
        // The tile colour is resolved here, so palette-indexed hatch colours follow the current
        // palette.
        TQmSurfacePtr tile = HatchTile(brush.fHatch, ResolveColor(brush.fColor),
                                       fState.fBkMode == BkOpaque, fState.fBkColor);
        if (!tile) {
            return false;
        }
        TPatternPtr pattern(cairo_pattern_create_for_surface(tile.get()));
        // The pattern matrix is left at identity, so tiles repeat from the output origin rather
        // than from the shape's corner, and nearest filtering keeps hatch lines sharp.
        cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
        cairo_set_source(fCairo, pattern.get());
        return true;
    }
    if (brush.fStyle == TQmBrushStyle::Pattern && brush.fPattern) {
        std::shared_ptr<TQmDib> tile = brush.fPattern;
        // A monochrome pattern that is meant to take the text colours is recoloured with the
        // current text and background colours each time it is used.
        if (brush.fUsesTextColors && tile->IsMonochrome()) {
            tile = tile->Recoloured(fState.fTextColor, fState.fBkColor);
        }
        cairo_surface_t* surface = tile->Surface();
        if (surface == nullptr) {
            return false;
        }
        // cairo reads the tile's pixels only when it paints, after this returns: a recoloured
        // copy must outlive this call.
        fBrushTile = std::move(tile);
        TPatternPtr pattern(cairo_pattern_create_for_surface(surface));
        cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
        cairo_set_source(fCairo, pattern.get());
        return true;
    }
    // Solid brushes, and pattern brushes without a bitmap, fall back to a flat colour.
    SetSourceColor(fCairo, ResolveColor(brush.fColor));
    return true;
}

bool TQmDeviceContext::FillWithBrush(const TQmPath& path, const TQmBrush& brush,
                                     cairo_fill_rule_t rule) {
    if (brush.fStyle == TQmBrushStyle::Null || path.Empty()) {
        return false;
    }
    // The mix mode is applied to the brush colour here, which matters only for the plain modes
    // below. For other modes, ApplyMixMode just sets the operator.
    TColor mixed = ResolveColor(brush.fColor);
    const std::int32_t rop2 = fState.fRop2;
    if (!ApplyMixMode(mixed)) {
        return false;
    }
    // Mix modes that replace the colour paint it plainly; the others keep the brush's pattern.
    const bool plain = rop2 == R2Black || rop2 == R2White || rop2 == R2Not || rop2 == R2NotCopyPen;
    if (plain) {
        SetSourceColor(fCairo, mixed);
    } else if (!SetBrushSource(brush)) {
        // Resets the operator that ApplyMixMode set, because the function returns before the reset
        // at the end.
        cairo_set_operator(fCairo, CAIRO_OPERATOR_OVER);
        return false;
    }
    cairo_new_path(fCairo);
    path.AddTo(fCairo, 0);
    cairo_set_fill_rule(fCairo, rule);
    cairo_fill(fCairo);
    // The fill rule and operator go back to their defaults, because later fills and clips expect
    // winding and OVER.
    cairo_set_fill_rule(fCairo, CAIRO_FILL_RULE_WINDING);
    cairo_set_operator(fCairo, CAIRO_OPERATOR_OVER);
    return true;
}

cairo_fill_rule_t TQmDeviceContext::CurrentFillRule() const {
    // Only FillWinding selects winding; any other value, including an unknown one, fills even-odd.
    return fState.fPolyFillMode == FillWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
}

// Paints with whatever operator is current, so callers that want inversion set DIFFERENCE before
// calling and reset it afterwards.
void TQmDeviceContext::FillOutputPath(const TQmPath& path, TColor color) {
    cairo_new_path(fCairo);
    path.AddTo(fCairo, 0);
    SetSourceColor(fCairo, color);
    cairo_fill(fCairo);
}

TColor TQmDeviceContext::ResolveColor(std::uint32_t colorRef) const {
    // A top byte of 1 marks a palette index in the low 16 bits. For example, 0x01000003 takes
    // entry 3, and an index past the end, or no palette at all, gives black. Any other top byte is
    // discarded and the low 24 bits are used as the colour.
    if ((colorRef >> 24) == 1) {
        const std::size_t index = colorRef & 0xFFFF;
        if (fState.fPalette && index < fState.fPalette->fEntries.size()) {
            return fState.fPalette->fEntries[index];
        }
        return Black;
    }
    return colorRef & 0xFFFFFF;
}

void TQmDeviceContext::Emit(const TQmPath& shape, TQmPaint paint, const TQmPath* outline) {
    // Inside a path bracket the shape is recorded instead of drawn, and its separate outline is
    // discarded. A shape that would push fPath past MaxPathPoints is dropped, and fBroken is set.
    if (fInPath) {
        if (fPath.PointCount() + shape.PointCount() > MaxPathPoints) {
            fBroken = true;
            return;
        }
        fPath.Append(shape);
        // A recorded shape ends the open figure, so a following LineTo starts at the current
        // position instead of joining the shape.
        fFigureOpen = false;
        return;
    }
    // Stroked-only shapes, such as polylines and arcs, skip the fill. The stroke uses the
    // pixel-exact outline when one is given.
    if (paint == TQmPaint::FillAndStroke) {
        FillWithBrush(shape, fState.fBrush, CurrentFillRule());
    }
    StrokeWithPen(outline != nullptr ? *outline : shape);
}

TQmPath TQmDeviceContext::FiguresToOutput(const std::vector<std::vector<TQmPointD>>& figures,
                                          bool closed) const {
    const cairo_matrix_t m = LogicalToOutput();
    TQmPath path;
    for (const std::vector<TQmPointD>& points : figures) {
        // Figures with fewer than two points are skipped, so they add nothing to the path.
        if (points.size() < 2) {
            continue;
        }
        path.MoveTo(TransformPoint(m, points[0]));
        for (std::size_t i = 1; i < points.size(); ++i) {
            path.LineTo(TransformPoint(m, points[i]));
        }
        if (closed) {
            path.Close();
        }
    }
    return path;
}

TQmPath TQmDeviceContext::StartFromCurrent(const cairo_matrix_t& m) const {
    TQmPath path;
    // A stroke made directly, or one with no figure open in the bracket, starts at the current
    // position. Inside a bracket with an open figure, the segments continue that figure without a
    // new MoveTo.
    if (!fInPath || !fFigureOpen) {
        path.MoveTo(TransformPoint(m, fState.fCurrentPosition));
    }
    return path;
}

void TQmDeviceContext::FinishFromCurrent(const TQmPath& path) {
    if (!fInPath) {
        StrokeWithPen(path);
        return;
    }
    if (fPath.PointCount() + path.PointCount() > MaxPathPoints) {
        fBroken = true;
        return;
    }
    fPath.Append(path);
    // The figure stays open only if the appended path did not end with a close, so a following
    // LineTo can carry on from it.
    fFigureOpen = !fPath.EndsClosed();
}

// --- Lines and curves -------------------------------------------------------------------------

void TQmDeviceContext::MoveTo(TQmPointD point) {
    fState.fCurrentPosition = point;
    // Ending the open figure makes the next LineTo in a bracket start a new figure at this point.
    fFigureOpen = false;
}

void TQmDeviceContext::LineTo(TQmPointD point) {
    PolylineTo({point});
}

void TQmDeviceContext::PolylineTo(const std::vector<TQmPointD>& points) {
    if (points.empty()) {
        return;
    }
    const cairo_matrix_t m = LogicalToOutput();
    TQmPath path = StartFromCurrent(m);
    for (const TQmPointD& point : points) {
        path.LineTo(TransformPoint(m, point));
    }
    FinishFromCurrent(path);
    // The current position moves to the last point in logical units, not in output pixels.
    fState.fCurrentPosition = points.back();
}

void TQmDeviceContext::Polyline(const std::vector<TQmPointD>& points) {
    // Fewer than two points make no line, and the call changes nothing.
    if (points.size() < 2) {
        return;
    }
    PolyPolyline({points});
}

void TQmDeviceContext::PolyPolyline(const std::vector<std::vector<TQmPointD>>& polylines) {
    Emit(FiguresToOutput(polylines, false), TQmPaint::Stroke);
}

void TQmDeviceContext::PolyBezier(const std::vector<TQmPointD>& points) {
    // Needs a start point and at least one full triple of control and end points. For example, six
    // points give one curve from points 1 to 3, and the last two points are ignored.
    if (points.size() < 4) {
        return;
    }
    const cairo_matrix_t m = LogicalToOutput();
    TQmPath path;
    path.MoveTo(TransformPoint(m, points[0]));
    for (std::size_t i = 1; i + 2 < points.size(); i += 3) {
        path.CurveTo(TransformPoint(m, points[i]), TransformPoint(m, points[i + 1]),
                     TransformPoint(m, points[i + 2]));
    }
    Emit(path, TQmPaint::Stroke);
}

void TQmDeviceContext::PolyBezierTo(const std::vector<TQmPointD>& points) {
    if (points.size() < 3) {
        return;
    }
    const cairo_matrix_t m = LogicalToOutput();
    TQmPath path = StartFromCurrent(m);
    std::size_t used = 0;
    // Only whole triples are used. For example, five points draw one curve and leave the current
    // position at points[2].
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
        path.CurveTo(TransformPoint(m, points[i]), TransformPoint(m, points[i + 1]),
                     TransformPoint(m, points[i + 2]));
        used = i + 3;
    }
    FinishFromCurrent(path);
    fState.fCurrentPosition = points[used - 1];
}

void TQmDeviceContext::PolyDraw(const std::vector<TQmPointD>& points,
                                const std::vector<std::uint8_t>& types) {
    // Point types: 6 moves, 2 draws a line, 4 starts a cubic that needs three consecutive type-4
    // points, and bit 1 closes the figure after that point. For example, the types {6, 2, 3} move,
    // draw a line, then draw a second line and close.
    constexpr std::uint8_t CloseFigureFlag = 1;
    constexpr std::uint8_t LineTo = 2;
    constexpr std::uint8_t BezierTo = 4;
    constexpr std::uint8_t MoveToType = 6;
    const std::size_t count = std::min(points.size(), types.size());
    const cairo_matrix_t m = LogicalToOutput();
    TQmPath path = StartFromCurrent(m);
    std::size_t i = 0;
    while (i < count) {
        const std::uint8_t type = types[i] & ~CloseFigureFlag;
        std::size_t last = i;
        if (type == MoveToType) {
            path.MoveTo(TransformPoint(m, points[i]));
        } else if (type == LineTo) {
            path.LineTo(TransformPoint(m, points[i]));
        } else if (type == BezierTo && i + 2 < count &&
                   (types[i + 1] & ~CloseFigureFlag) == BezierTo &&
                   (types[i + 2] & ~CloseFigureFlag) == BezierTo) {
            path.CurveTo(TransformPoint(m, points[i]), TransformPoint(m, points[i + 1]),
                         TransformPoint(m, points[i + 2]));
            last = i + 2;
        } else {
            break;  // the whole call is invalid from here on
        }
        // The current position moves point by point, so after an invalid entry stops the loop it
        // stays at the last valid point.
        fState.fCurrentPosition = points[last];
        if (types[last] & CloseFigureFlag) {
            path.Close();
        }
        i = last + 1;
    }
    FinishFromCurrent(path);
}

// --- Filled shapes ----------------------------------------------------------------------------

void TQmDeviceContext::Polygon(const std::vector<TQmPointD>& points) {
    PolyPolygon({points});
}

void TQmDeviceContext::PolyPolygon(const std::vector<std::vector<TQmPointD>>& polygons) {
    // Each figure is closed, filled with the brush and stroked with the pen. No separate outline
    // is given, so the pen follows the filled path exactly.
    Emit(FiguresToOutput(polygons, true), TQmPaint::FillAndStroke);
}

template <typename TBuild>
void TQmDeviceContext::BuildBoxShapes(const TQmBox& box, TQmPath& fill, TQmPath& outline,
                                      TBuild build) const {
    // Under rotation or shear, both shapes are built in logical units through m, with unit scales,
    // and the fill and outline coincide.
    const cairo_matrix_t m = LogicalToOutput();
    if (!IsAxisAligned(m)) {
        build(fill, m, box, 1.0, 1.0);
        build(outline, m, box, 1.0, 1.0);
        return;
    }
    // With the axes kept, the shape is built in picture pixels so that its outline can keep to
    // the pixels of the filled area.
    const TQmBox out = Normalized(TransformPoint(m, {box.left, box.top}),
                                  TransformPoint(m, {box.right, box.bottom}));
    // The absolute diagonal terms convert logical lengths, such as RoundRect corner sizes, into
    // pixels on each axis.
    const double sx = std::abs(m.xx);
    const double sy = std::abs(m.yy);
    build(fill, Identity, out, sx, sy);
    TQmBox frame = OutlineBox(out);
    if ((fState.fPen.fStyle & PsStyleMask) == PsInsideFrame) {
        // An inside-frame pen is pulled in by half its width, so the stroke stays within the box.
        // For example, a 100 x 50 box with a 10-pixel pen gives the frame 5,5,95,45. The inset is
        // skipped when the frame is too small for it.
        const double inset = PenWidthInPixels() / 2;
        if (frame.right - frame.left > 2 * inset && frame.bottom - frame.top > 2 * inset) {
            frame = {out.left + inset, out.top + inset, out.right - inset, out.bottom - inset};
        }
    }
    build(outline, Identity, frame, sx, sy);
}

void TQmDeviceContext::Rectangle(const TQmBox& box) {
    TQmPath fill;
    TQmPath outline;
    BuildBoxShapes(box, fill, outline,
                   [](TQmPath& path, const cairo_matrix_t& m, const TQmBox& b, double, double) {
                       AddPolygonShape(path, m, b);
                   });
    Emit(fill, TQmPaint::FillAndStroke, &outline);
}

void TQmDeviceContext::RoundRect(const TQmBox& box, double cornerWidth, double cornerHeight) {
    TQmPath fill;
    TQmPath outline;
    BuildBoxShapes(
        box, fill, outline,
        [&](TQmPath& path, const cairo_matrix_t& m, const TQmBox& b, double sx, double sy) {
            // Corner sizes are captured by reference and scaled by sx and sy only when the box is
            // built in pixels.
            AddRoundRectShape(path, m, b, cornerWidth * sx, cornerHeight * sy);
        });
    Emit(fill, TQmPaint::FillAndStroke, &outline);
}

void TQmDeviceContext::Ellipse(const TQmBox& box) {
    TQmPath fill;
    TQmPath outline;
    BuildBoxShapes(box, fill, outline,
                   [](TQmPath& path, const cairo_matrix_t& m, const TQmBox& b, double, double) {
                       AddEllipseShape(path, m, b);
                   });
    Emit(fill, TQmPaint::FillAndStroke, &outline);
}

void TQmDeviceContext::Arc(TQmArcKind kind, const TQmBox& box, TQmPointD start, TQmPointD end) {
    const cairo_matrix_t m = LogicalToOutput();
    const bool aligned = IsAxisAligned(m);
    // Arcs run counter-clockwise as seen in the picture (unless the direction says otherwise),
    // which is the direction of decreasing angle with y growing downwards.
    const double det = m.xx * m.yy - m.xy * m.yx;
    const bool counterClockwise = fState.fArcDirection != ArcClockwise;
    // With axis-aligned transforms the arc is built in output pixels, so the requested direction
    // applies as it is. Otherwise it is built in logical units, and a transform with a negative
    // determinant mirrors it, so the direction is flipped.
    const bool negative = aligned || det > 0 ? counterClockwise : !counterClockwise;
    const auto build = [&](TQmPath& path, const TQmBox& b, const cairo_matrix_t& mm, TQmPointD s,
                           TQmPointD e, bool startFigure) {
        const double a0 = AngleInBox(b, s);
        const double sweep = SweepBetween(a0, AngleInBox(b, e), negative);
        // A pie starts at the box centre, so the arc's first segment is the radius to its start
        // point.
        if (kind == TQmArcKind::Pie) {
            path.MoveTo(TransformPoint(mm, {(b.left + b.right) / 2, (b.top + b.bottom) / 2}));
            startFigure = false;
        }
        AddArcShape(path, mm, b, a0, sweep, startFigure);
        // Closing a chord joins the arc's ends directly; closing a pie returns to the centre.
        if (kind == TQmArcKind::Chord || kind == TQmArcKind::Pie) {
            path.Close();
        }
    };
    if (kind == TQmArcKind::ArcTo) {
        // ArcTo draws like a line: it joins from the current position or the open figure to the
        // arc's start and strokes only.
        TQmPath path = StartFromCurrent(m);
        build(path, box, m, start, end, false);
        FinishFromCurrent(path);
        const double a1 = AngleInBox(box, end);
        // The new current position is the point on the ellipse at the end ray's angle, which
        // generally differs from the end point given.
        fState.fCurrentPosition = {
            (box.left + box.right) / 2 + (box.right - box.left) / 2 * std::cos(a1),
            (box.top + box.bottom) / 2 + (box.bottom - box.top) / 2 * std::sin(a1)};
        return;
    }
    TQmPath fill;
    TQmPath outline;
    if (aligned) {
        const TQmBox out = Normalized(TransformPoint(m, {box.left, box.top}),
                                      TransformPoint(m, {box.right, box.bottom}));
        const TQmPointD s = TransformPoint(m, start);
        const TQmPointD e = TransformPoint(m, end);
        build(fill, out, Identity, s, e, true);
        // The outline uses a box one pixel smaller on the right and bottom, matching Rectangle and
        // Ellipse, while the angles still come from the unshrunk start and end points.
        build(outline, OutlineBox(out), Identity, s, e, true);
    } else {
        build(fill, box, m, start, end, true);
        outline = fill;
    }
    // A plain arc is only stroked; chords and pies are filled and stroked.
    Emit(fill, kind == TQmArcKind::Arc ? TQmPaint::Stroke : TQmPaint::FillAndStroke, &outline);
}

void TQmDeviceContext::AngleArc(TQmPointD centre, double radius, double startDegrees,
                                double sweepDegrees) {
    // Non-finite input is dropped, leaving the current position unchanged.
    if (!std::isfinite(radius) || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees)) {
        return;
    }
    const cairo_matrix_t m = LogicalToOutput();
    const TQmBox box{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius};
    // Angles count counter-clockwise with y growing downwards, so they enter negated.
    const double start = -startDegrees * Pi / 180;
    // The sweep is clamped to one full turn either way. For example, 720 degrees becomes -2pi, a
    // single circle.
    const double sweep = std::clamp(-sweepDegrees * Pi / 180, -2 * Pi, 2 * Pi);
    TQmPath path = StartFromCurrent(m);
    AddArcShape(path, m, box, start, sweep, false);
    FinishFromCurrent(path);
    // The current position ends at the arc's end point. For example, a start of 90 degrees with no
    // sweep gives the point directly above the centre, because y grows downwards.
    fState.fCurrentPosition = {centre.x + radius * std::cos(start + sweep),
                               centre.y + radius * std::sin(start + sweep)};
}

void TQmDeviceContext::SetPixel(TQmPointD point, TColor color) {
    const TQmPointD out = ToOutput(point);
    // Points that are non-finite or beyond OutsideLimit are ignored, rather than being handed to
    // cairo.
    if (!std::isfinite(out.x) || !std::isfinite(out.y) || std::abs(out.x) > OutsideLimit ||
        std::abs(out.y) > OutsideLimit) {
        return;
    }
    cairo_new_path(fCairo);
    // Flooring snaps the point to the pixel that contains it. For example, 10.7,3.2 fills the
    // pixel at 10,3.
    cairo_rectangle(fCairo, std::floor(out.x), std::floor(out.y), 1, 1);
    SetSourceColor(fCairo, color);
    cairo_fill(fCairo);
}

void TQmDeviceContext::GradientFill(const std::vector<TQmGradientVertex>& vertices,
                                    const std::vector<std::array<std::uint32_t, 3>>& items,
                                    TQmGradientMode mode) {
    const cairo_matrix_t m = LogicalToOutput();
    for (const std::array<std::uint32_t, 3>& index : items) {
        // Items with any out-of-range index are skipped individually, and the remaining items are
        // still drawn.
        if (index[0] >= vertices.size() || index[1] >= vertices.size() ||
            index[2] >= vertices.size()) {
            continue;
        }
        const TQmGradientVertex* const corners[3] = {&vertices[index[0]], &vertices[index[1]],
                                                     &vertices[index[2]]};
        if (!std::all_of(std::begin(corners), std::end(corners),
                         [&](const auto* v) { return Drawable(TransformPoint(m, v->fPoint)); })) {
            continue;
        }
        TQmPath area;
        // Rectangle modes use only the first two indexed vertices, as opposite corners.
        const TPatternPtr pattern =
            mode == TQmGradientMode::Triangles
                ? TriangleGradient(m, corners, area)
                : RectGradient(m, *corners[0], *corners[1],
                               mode == TQmGradientMode::HorizontalRects, area);
        // A pattern that cairo failed to create is skipped rather than set as the source.
        if (cairo_pattern_status(pattern.get()) == CAIRO_STATUS_SUCCESS) {
            cairo_set_source(fCairo, pattern.get());
            cairo_new_path(fCairo);
            area.AddTo(fCairo, 0);
            cairo_fill(fCairo);
        }
    }
}

// --- Path bracket -----------------------------------------------------------------------------

void TQmDeviceContext::BeginPath() {
    // Starting a bracket discards any earlier recorded path.
    fPath.Clear();
    fInPath = true;
    fFigureOpen = false;
}

void TQmDeviceContext::EndPath() {
    // The recorded path is kept, so that FillPath, StrokePath or SelectClipPath can use it
    // afterwards.
    fInPath = false;
    fFigureOpen = false;
}

void TQmDeviceContext::AbortPath() {
    fPath.Clear();
    fInPath = false;
    fFigureOpen = false;
}

void TQmDeviceContext::CloseFigure() {
    if (fInPath) {
        fPath.Close();
        fFigureOpen = false;
    }
}

void TQmDeviceContext::FillPath() {
    // Fills with the current brush and fill mode, then clears the path; FillPath, StrokePath and
    // StrokeAndFillPath all consume fPath.
    FillWithBrush(fPath, fState.fBrush, CurrentFillRule());
    AbortPath();
}

void TQmDeviceContext::StrokePath() {
    StrokeWithPen(fPath);
    AbortPath();
}

void TQmDeviceContext::StrokeAndFillPath() {
    // The fill comes first, so the stroke is painted over the fill's edge.
    FillWithBrush(fPath, fState.fBrush, CurrentFillRule());
    StrokeWithPen(fPath);
    AbortPath();
}

void TQmDeviceContext::SelectClipPath(std::int32_t mode) {
    // Copies the path before AbortPath clears it.
    const TQmPath path = fPath;
    AbortPath();
    switch (mode) {
        case RgnCopy:
            cairo_reset_clip(fCairo);
            ClipToPath(path, CurrentFillRule());
            break;
        case RgnAnd:
            ClipToPath(path, CurrentFillRule());
            break;
        case RgnDiff:
            ExcludePath(path);
            break;
        case RgnXor:
            // XOR with an unclipped device leaves everything outside the path, which one exclusion
            // gives exactly. XOR with an existing clip falls back to no clip.
            if (!fState.fClipped) {
                ExcludePath(path);
            } else {
                cairo_reset_clip(fCairo);  // the union cannot be had; show too much, not too little
                fState.fClipped = false;
            }
            break;
        case RgnOr:
            cairo_reset_clip(fCairo);
            fState.fClipped = false;
            break;
        default:
            break;
    }
}

// --- Clipping ---------------------------------------------------------------------------------

void TQmDeviceContext::ClipToPath(const TQmPath& path, cairo_fill_rule_t rule) {
    cairo_new_path(fCairo);
    // cairo_clip intersects with the existing clip, so repeated calls only narrow the visible
    // area.
    path.AddTo(fCairo, 0);
    cairo_set_fill_rule(fCairo, rule);
    cairo_clip(fCairo);
    cairo_set_fill_rule(fCairo, CAIRO_FILL_RULE_WINDING);
    fState.fClipped = true;
}

void TQmDeviceContext::ExcludePath(const TQmPath& path) {
    // Clipping can only narrow; the area outside a figure is "everywhere" minus the figure.
    cairo_new_path(fCairo);
    // Even-odd over the huge rectangle plus the figure leaves the space inside the rectangle but
    // outside the figure.
    cairo_rectangle(fCairo, -OutsideLimit, -OutsideLimit, 2 * OutsideLimit, 2 * OutsideLimit);
    path.AddTo(fCairo, 0);
    cairo_set_fill_rule(fCairo, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(fCairo);
    cairo_set_fill_rule(fCairo, CAIRO_FILL_RULE_WINDING);
    fState.fClipped = true;
}

// The box goes through the full logical-to-output transform, so clip rectangles turn with the
// world transform.
TQmPath TQmDeviceContext::BoxToOutput(const TQmBox& box) const {
    TQmPath path;
    AddPolygonShape(path, LogicalToOutput(), box);
    return path;
}

void TQmDeviceContext::IntersectClipRect(const TQmBox& box) {
    ClipToPath(BoxToOutput(box), CAIRO_FILL_RULE_WINDING);
}

void TQmDeviceContext::ExcludeClipRect(const TQmBox& box) {
    ExcludePath(BoxToOutput(box));
}

void TQmDeviceContext::SelectClipRegion(const TQmRegion* region, std::int32_t mode) {
    // A null region in copy mode removes clipping; with any other mode it changes nothing.
    if (region == nullptr) {
        if (mode == RgnCopy) {
            cairo_reset_clip(fCairo);
            fState.fClipped = false;
        }
        return;
    }
    TQmPath path;
    for (const TQmBox& rect : region->fRects) {
        // Region rectangles are in device units, so they pass through only the setup's
        // device-to-output matrix and not the logical mapping.
        AddPolygonShape(path, fSetup.fDeviceToOutput, rect);
    }
    switch (mode) {
        case RgnCopy:
            cairo_reset_clip(fCairo);
            ClipToPath(path, CAIRO_FILL_RULE_WINDING);
            break;
        case RgnAnd:
            ClipToPath(path, CAIRO_FILL_RULE_WINDING);
            break;
        case RgnDiff:
            // Each rectangle is excluded separately, because excluding them all as one even-odd
            // path would let overlapping rectangles cancel.
            for (const TQmBox& rect : region->fRects) {
                TQmPath one;
                AddPolygonShape(one, fSetup.fDeviceToOutput, rect);
                ExcludePath(one);
            }
            break;
        default:
            // A union (or symmetric difference) with the current clipping cannot be had by
            // narrowing; without clipping the union is everything, otherwise show too much.
            cairo_reset_clip(fCairo);
            fState.fClipped = false;
            break;
    }
}

// --- Regions ----------------------------------------------------------------------------------

void TQmDeviceContext::FillRegion(const TQmRegion& region, const TQmBrush& brush) {
    TQmPath path;
    const cairo_matrix_t m = LogicalToOutput();
    for (const TQmBox& rect : region.fRects) {
        AddPolygonShape(path, m, rect);
    }
    // Winding fill, so overlapping rectangles of the region are painted once and do not cancel.
    FillWithBrush(path, brush, CAIRO_FILL_RULE_WINDING);
}

void TQmDeviceContext::FrameRegion(const TQmRegion& region, const TQmBrush& brush, double width,
                                   double height) {
    const cairo_matrix_t m = LogicalToOutput();
    for (const TQmBox& rect : region.fRects) {
        TQmPath path;
        AddPolygonShape(path, m, rect);
        // The ring width and height are in logical units. For example, the rect 0,0,10,10 with
        // width 2 and height 1 leaves the inner box 2,1,8,9. When the inner box is empty, the
        // whole rectangle is filled.
        const TQmBox inner{rect.left + width, rect.top + height, rect.right - width,
                           rect.bottom - height};
        if (inner.right > inner.left && inner.bottom > inner.top) {
            AddPolygonShape(path, m, inner);
        }
        FillWithBrush(path, brush, CAIRO_FILL_RULE_EVEN_ODD);
    }
}

void TQmDeviceContext::InvertRegion(const TQmRegion& region) {
    TQmPath path;
    const cairo_matrix_t m = LogicalToOutput();
    for (const TQmBox& rect : region.fRects) {
        AddPolygonShape(path, m, rect);
    }
    // Difference with white inverts every channel inside the region, whatever the brush and mix
    // mode are.
    cairo_set_operator(fCairo, CAIRO_OPERATOR_DIFFERENCE);
    FillOutputPath(path, White);
    cairo_set_operator(fCairo, CAIRO_OPERATOR_OVER);
}

// --- Bitmaps ----------------------------------------------------------------------------------

void TQmDeviceContext::PatBlt(const TQmBox& box, std::uint32_t rop) {
    const TQmPath path = BoxToOutput(box);
    // These four operations ignore the brush and paint a fixed colour or an inversion.
    switch (rop) {
        case RopNop:
            return;
        case RopBlackness:
            FillOutputPath(path, Black);
            return;
        case RopWhiteness:
            FillOutputPath(path, White);
            return;
        case RopDstInvert:
            cairo_set_operator(fCairo, CAIRO_OPERATOR_DIFFERENCE);
            FillOutputPath(path, White);
            cairo_set_operator(fCairo, CAIRO_OPERATOR_OVER);
            return;
        default:
            break;
    }
    // Block transfers do not use the mix mode; paint the brush plainly (or inverting).
    const std::int32_t rop2 = fState.fRop2;
    // The mix mode is forced to a copy, or to XOR for pattern inversion, only for this fill, then
    // restored so that later line drawing keeps its own mode.
    fState.fRop2 = rop == RopPatInvert ? R2XorPen : R2CopyPen;
    FillWithBrush(path, fState.fBrush, CAIRO_FILL_RULE_WINDING);
    fState.fRop2 = rop2;
}

void TQmDeviceContext::StretchBlt(TQmDib& source, const TQmBox& sourceRect, const TQmBox& dest,
                                  std::uint32_t rop, std::uint8_t constantAlpha) {
    // Takes the ternary operation from bits 16 to 23 and checks whether its truth table differs
    // between source-on and source-off. For example, 0xEE gives 0x33 versus 0x22 and uses the
    // source, while 0x00 gives 0 versus 0 and does not.
    const std::uint32_t rop3 = (rop >> 16) & 0xFF;
    const bool usesSource = ((rop3 >> 2) & 0x33) != (rop3 & 0x33);
    if (!usesSource) {
        PatBlt(dest, rop);
        return;
    }
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    switch (rop) {
        case RopSrcPaint:
            op = CAIRO_OPERATOR_LIGHTEN;
            break;
        case RopSrcAnd:
            op = CAIRO_OPERATOR_DARKEN;
            break;
        case RopSrcInvert:
            op = CAIRO_OPERATOR_DIFFERENCE;
            break;
        default:
            break;  // copies, and the rarer operations drawn as copies
    }
    const double sw = sourceRect.right - sourceRect.left;
    const double sh = sourceRect.bottom - sourceRect.top;
    const double dw = dest.right - dest.left;
    const double dh = dest.bottom - dest.top;
    // Empty source or destination rectangles, or zero constant alpha, draw nothing.
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0 || constantAlpha == 0) {
        return;
    }
    // Maps source pixels onto the destination box. For example, a source of 0,0,10,10 into the
    // destination 100,100,120,140 scales by 2 and 4 and offsets by 100,100. Negative sizes mirror
    // the image.
    const cairo_matrix_t sourceToLogical{dw / sw,
                                         0,
                                         0,
                                         dh / sh,
                                         dest.left - sourceRect.left * dw / sw,
                                         dest.top - sourceRect.top * dh / sh};
    const cairo_matrix_t sourceToOutput = Multiply(sourceToLogical, LogicalToOutput());
    cairo_matrix_t outputToSource = sourceToOutput;
    // cairo needs output-to-source for the pattern matrix. If the combined transform cannot be
    // inverted, nothing is drawn.
    if (!Finite(outputToSource) || cairo_matrix_invert(&outputToSource) != CAIRO_STATUS_SUCCESS) {
        return;
    }
    if (rop == RopNotSrcCopy) {
        // The bitmap is inverted in place for the draw and inverted back after it, so the caller's
        // bitmap ends as it started.
        source.Invert();
    }
    cairo_surface_t* surface = source.Surface();
    if (surface != nullptr) {
        TPatternPtr pattern(cairo_pattern_create_for_surface(surface));
        cairo_pattern_set_matrix(pattern.get(), &outputToSource);
        // Padding repeats edge pixels instead of fading to transparent at the image border. The
        // clip to the mapped source rectangle then confines the paint to the destination area.
        cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_GOOD);
        TQmPath area;
        AddPolygonShape(area, sourceToOutput, sourceRect);
        // The save and restore around the clip and operator keep this paint's clip from narrowing
        // later drawing.
        cairo_save(fCairo);
        cairo_set_operator(fCairo, op);
        cairo_set_source(fCairo, pattern.get());
        cairo_new_path(fCairo);
        area.AddTo(fCairo, 0);
        cairo_clip(fCairo);
        cairo_paint_with_alpha(fCairo, constantAlpha / 255.0);
        cairo_restore(fCairo);
    }
    if (rop == RopNotSrcCopy) {
        source.Invert();
    }
}

void TQmDeviceContext::StretchDiBits(TQmDib& source, const TQmBox& sourceRect, const TQmBox& dest,
                                     std::uint32_t rop) {
    const double height = sourceRect.bottom - sourceRect.top;
    // Bottom-up bitmaps store rows from the bottom, so the rectangle is flipped. For example, with
    // a height of 100, a source top of 10 and a height of 20, rows 70 to 90 are taken.
    const double top =
        source.TopDown() ? sourceRect.top : source.Height() - sourceRect.top - height;
    StretchBlt(source, {sourceRect.left, top, sourceRect.right, top + height}, dest, rop);
}

}  // namespace quillmere::metafile
