#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "image/color.h"
#include "io/metafile/dib.h"
#include "io/metafile/gdi_path.h"

namespace quillmere::metafile {

// Values of the metafile formats' own enumerations that the players and the device context share.
enum : std::int32_t {
    MmText = 1,
    MmLoMetric = 2,
    MmHiMetric = 3,
    MmLoEnglish = 4,
    MmHiEnglish = 5,
    MmTwips = 6,
    MmIsotropic = 7,
    MmAnisotropic = 8
};
enum : std::int32_t { BkTransparent = 1, BkOpaque = 2 };
enum : std::int32_t { FillAlternate = 1, FillWinding = 2 };
enum : std::int32_t { ArcCounterClockwise = 1, ArcClockwise = 2 };
enum : std::int32_t {
    R2Black = 1,
    R2NotMergePen = 2,
    R2MaskNotPen = 3,
    R2NotCopyPen = 4,
    R2MaskPenNot = 5,
    R2Not = 6,
    R2XorPen = 7,
    R2NotMaskPen = 8,
    R2MaskPen = 9,
    R2NotXorPen = 10,
    R2Nop = 11,
    R2MergeNotPen = 12,
    R2CopyPen = 13,
    R2MergePenNot = 14,
    R2MergePen = 15,
    R2White = 16
};
enum : std::uint32_t {
    PsSolid = 0,
    PsDash = 1,
    PsDot = 2,
    PsDashDot = 3,
    PsDashDotDot = 4,
    PsNull = 5,
    PsInsideFrame = 6,
    PsUserStyle = 7,
    PsAlternate = 8,
    PsStyleMask = 0x0F,
    PsEndCapMask = 0x0F00,
    PsEndCapSquare = 0x0100,
    PsEndCapFlat = 0x0200,
    PsJoinMask = 0xF000,
    PsJoinBevel = 0x1000,
    PsJoinMiter = 0x2000,
    PsGeometric = 0x10000
};
enum : std::uint32_t { BsNull = 1, BsHatched = 2, BsPattern = 3 };
/// The raster operation that copies the source.
inline constexpr std::uint32_t RopSrcCopy = 0x00CC0020;
enum : std::int32_t { RgnAnd = 1, RgnOr = 2, RgnXor = 3, RgnDiff = 4, RgnCopy = 5 };
enum : std::uint32_t {
    TaUpdateCp = 1,
    TaRight = 2,
    TaCenter = 6,
    TaHorizontalMask = 6,
    TaBottom = 8,
    TaBaseline = 24,
    TaVerticalMask = 24
};
enum : std::uint32_t { EtoOpaque = 2, EtoClipped = 4, EtoGlyphIndex = 0x10, EtoPdy = 0x2000 };

struct TQmPen {
    std::uint32_t fStyle = PsSolid;
    double fWidth = 0;      // logical units; 0 draws one pixel wide
    bool fCosmetic = true;  // one pixel wide whatever the mapping
    TColor fColor = 0;
    std::vector<double> fUserDashes;  // PS_USERSTYLE lengths, logical units
};

enum class TQmBrushStyle { Solid, Null, Hatched, Pattern };

struct TQmBrush {
    TQmBrushStyle fStyle = TQmBrushStyle::Solid;
    TColor fColor = 0xFFFFFF;
    std::int32_t fHatch = 0;
    /// The tile of a pattern brush.
    std::shared_ptr<TQmDib> fPattern;
    /// A monochrome tile painted as monochrome patterns are: clear bits in the text colour, set
    /// bits in the background colour (rather than by the tile's own colour table).
    bool fUsesTextColors = false;
};

struct TQmFont {
    double fHeight = 0;  // logical units; negative: the em height, positive: the cell height
    double fWidth = 0;
    double fEscapement = 0;  // tenths of a degree, counter-clockwise
    std::int32_t fWeight = 400;
    bool fItalic = false;
    bool fUnderline = false;
    bool fStrikeOut = false;
    std::uint8_t fCharSet = 0;
    std::string fFaceName;  // UTF-8
};

/// A region as the union of its rectangles (logical or device units, by where it is used).
struct TQmRegion {
    std::vector<TQmBox> fRects;
};

struct TQmPalette {
    std::vector<TColor> fEntries;
};

/// Holds the slot of an object the player does not use (a bitmap object, or one it could not
/// read), so that later objects keep their numbers.
struct TQmPlaceholder {};

/// An entry of a metafile's object table; std::monostate marks a free slot.
using TQmGdiObject =
    std::variant<std::monostate, TQmPen, TQmBrush, TQmFont, TQmRegion, TQmPalette, TQmPlaceholder>;

/// Everything SaveDC keeps and RestoreDC brings back, except the clipping, which lives in cairo's
/// own saved states.
struct TQmDcState {
    std::int32_t fMapMode = MmText;
    TQmPointD fWindowOrg{0, 0};
    TQmPointD fWindowExt{1, 1};
    TQmPointD fViewportOrg{0, 0};
    TQmPointD fViewportExt{1, 1};
    cairo_matrix_t fWorld{1, 0, 0, 1, 0, 0};

    TQmPen fPen{PsSolid, 0, true, 0, {}};
    TQmBrush fBrush;
    TQmFont fFont;
    std::shared_ptr<const TQmPalette> fPalette;

    TColor fTextColor = 0;
    TColor fBkColor = 0xFFFFFF;
    std::int32_t fBkMode = BkOpaque;
    std::int32_t fPolyFillMode = FillAlternate;
    std::int32_t fRop2 = R2CopyPen;
    std::uint32_t fTextAlign = 0;
    std::int32_t fArcDirection = ArcCounterClockwise;
    double fMiterLimit = 10;
    TQmPointD fCurrentPosition{0, 0};  // logical units
    bool fClipped = false;             // whether any clipping is in force
};

}  // namespace quillmere::metafile
