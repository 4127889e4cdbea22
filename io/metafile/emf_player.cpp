/*
 * Replays the records of an enhanced metafile onto a device context. Play walks the file record by
 * record, starting just past the header and checking each record's type and size. It hands each
 * record to PlayRecord, which routes simple setting records through a lookup table and the rest to
 * helper methods. The helpers read fields with a TQmByteReader and call drawing or state methods
 * on fDc. Records that create pens, brushes, fonts and palettes store them in fObjects under the
 * handle number the record names. Select, delete and region-fill records later look them up there.
 * Bitmaps are found through offset and size pairs counted from the record's start, and are decoded
 * with DecodeDib.
 */
#include "io/metafile/emf_player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "io/metafile/dib.h"
#include "io/metafile/metafile_text.h"
#include "io/metafile/record_fields.h"
#include "io/progress.h"

namespace quillmere::metafile {
namespace {

// Record types of enhanced metafiles.
enum : std::uint32_t {
    EmrPolyBezier = 2,
    EmrPolygon = 3,
    EmrPolyline = 4,
    EmrPolyBezierTo = 5,
    EmrPolylineTo = 6,
    EmrPolyPolyline = 7,
    EmrPolyPolygon = 8,
    EmrSetWindowExtEx = 9,
    EmrSetWindowOrgEx = 10,
    EmrSetViewportExtEx = 11,
    EmrSetViewportOrgEx = 12,
    EmrEof = 14,
    EmrSetPixelV = 15,
    EmrSetMapMode = 17,
    EmrSetBkMode = 18,
    EmrSetPolyFillMode = 19,
    EmrSetRop2 = 20,
    EmrSetTextAlign = 22,
    EmrSetTextColor = 24,
    EmrSetBkColor = 25,
    EmrMoveToEx = 27,
    EmrExcludeClipRect = 29,
    EmrIntersectClipRect = 30,
    EmrScaleViewportExtEx = 31,
    EmrScaleWindowExtEx = 32,
    EmrSaveDc = 33,
    EmrRestoreDc = 34,
    EmrSetWorldTransform = 35,
    EmrModifyWorldTransform = 36,
    EmrSelectObject = 37,
    EmrCreatePen = 38,
    EmrCreateBrushIndirect = 39,
    EmrDeleteObject = 40,
    EmrAngleArc = 41,
    EmrEllipse = 42,
    EmrRectangle = 43,
    EmrRoundRect = 44,
    EmrArc = 45,
    EmrChord = 46,
    EmrPie = 47,
    EmrSelectPalette = 48,
    EmrCreatePalette = 49,
    EmrLineTo = 54,
    EmrArcTo = 55,
    EmrPolyDraw = 56,
    EmrSetArcDirection = 57,
    EmrSetMiterLimit = 58,
    EmrBeginPath = 59,
    EmrEndPath = 60,
    EmrCloseFigure = 61,
    EmrFillPath = 62,
    EmrStrokeAndFillPath = 63,
    EmrStrokePath = 64,
    EmrSelectClipPath = 67,
    EmrAbortPath = 68,
    EmrFillRgn = 71,
    EmrFrameRgn = 72,
    EmrInvertRgn = 73,
    EmrPaintRgn = 74,
    EmrExtSelectClipRgn = 75,
    EmrBitBlt = 76,
    EmrStretchBlt = 77,
    EmrMaskBlt = 78,
    EmrSetDiBitsToDevice = 80,
    EmrStretchDiBits = 81,
    EmrExtCreateFontIndirectW = 82,
    EmrExtTextOutA = 83,
    EmrExtTextOutW = 84,
    EmrPolyBezier16 = 85,
    EmrPolygon16 = 86,
    EmrPolyline16 = 87,
    EmrPolyBezierTo16 = 88,
    EmrPolylineTo16 = 89,
    EmrPolyPolyline16 = 90,
    EmrPolyPolygon16 = 91,
    EmrPolyDraw16 = 92,
    EmrCreateMonoBrush = 93,
    EmrCreateDibPatternBrushPt = 94,
    EmrExtCreatePen = 95,
    EmrPolyTextOutA = 96,
    EmrPolyTextOutW = 97,
    EmrSmallTextOut = 108,
    EmrAlphaBlend = 114,
    EmrTransparentBlt = 116,
    EmrGradientFill = 118
};

// Records whose whole body is one 32-bit value that changes a device-context setting. PlayRecord
// looks a type up here before its switch, so these types never reach the switch.
constexpr TQmSettingRecord SettingRecords[] = {
    {EmrSetMapMode, TQmDcSetting::MapMode, TQmFieldWidth::Long},
    {EmrSetBkMode, TQmDcSetting::BkMode, TQmFieldWidth::Long},
    {EmrSetPolyFillMode, TQmDcSetting::PolyFillMode, TQmFieldWidth::Long},
    {EmrSetRop2, TQmDcSetting::Rop2, TQmFieldWidth::Long},
    {EmrSetTextAlign, TQmDcSetting::TextAlign, TQmFieldWidth::Long},
    {EmrSetTextColor, TQmDcSetting::TextColor, TQmFieldWidth::Long},
    {EmrSetBkColor, TQmDcSetting::BkColor, TQmFieldWidth::Long},
    {EmrSetArcDirection, TQmDcSetting::ArcDirection, TQmFieldWidth::Long},
};

// A handle with the top bit set names a stock object; its low bits are what SelectStockObject
// receives. ObjectSlot refuses such handles, so stock objects are never stored in fObjects.
constexpr std::uint32_t StockObjectFlag = 0x80000000u;
// Upper bound on how far ObjectSlot grows the table for handles beyond the header's handle count.
constexpr std::uint32_t MaxObjects = 65536;
// Every record starts with a 32-bit type and a 32-bit size; the size includes these 8 bytes.
constexpr std::size_t RecordHeaderSize = 8;
// The bounds rectangle (four 32-bit values) that opens many drawing records; it is skipped, since
// nothing here uses it.
constexpr std::size_t BoundsSize = 16;
// Stride between the text blocks of a PolyTextOut record.
constexpr std::size_t EmrTextSize = 40;
// Value of the top byte of the blend function (held in the rop field of AlphaBlend) that asks for
// per-pixel source alpha.
constexpr std::uint32_t AcSrcAlpha = 1;
constexpr std::uint32_t EtoSmallChars = 0x200;
constexpr std::uint32_t EtoNoRect = 0x100;
// Modes of the gradient fill record: two kinds of rectangles with two vertex indices each, or
// triangles with three.
constexpr std::uint32_t GradientFillRectH = 0;
constexpr std::uint32_t GradientFillRectV = 1;
constexpr std::uint32_t GradientFillTriangle = 2;

TQmPointD ReadPointL(TQmByteReader& record) {
    return ReadPoint(record, TQmFieldWidth::Long);
}

TQmBox ReadRectL(TQmByteReader& record) {
    return ReadRect(record, TQmFieldWidth::Long);
}

// The six floats map as x' = xx*x + xy*y + x0 and y' = yx*x + yy*y + y0. The reads are not checked
// here, so callers test record.Ok() before using the matrix.
cairo_matrix_t ReadXForm(TQmByteReader& record) {
    cairo_matrix_t m;
    m.xx = record.F32();
    m.yx = record.F32();
    m.xy = record.F32();
    m.yy = record.F32();
    m.x0 = record.F32();
    m.y0 = record.F32();
    return m;
}

/// Where a record keeps a bitmap: its info block and its bits, each an offset from the record's
/// start and a size.
struct TDibPlace {
    // Offsets count from the first byte of the record (its type field), because DecodeDibAt slices
    // them out of the reader that spans the whole record.
    std::uint32_t fInfoOffset = 0;
    std::uint32_t fInfoSize = 0;
    std::uint32_t fBitsOffset = 0;
    std::uint32_t fBitsSize = 0;
};

TDibPlace ReadDibPlace(TQmByteReader& record) {
    // The elements of a braced list are read in order.
    return {record.U32(), record.U32(), record.U32(), record.U32()};
}

// DecodeDib returns null when the info block or bits are too short, so a Sub that falls outside
// the record leads to no bitmap rather than a bad one.
std::shared_ptr<TQmDib> DecodeDibAt(const TQmByteReader& record, const TDibPlace& place,
                                    std::uint32_t usage, bool keepAlpha,
                                    const std::vector<TColor>* palette) {
    return DecodeDib(record.Sub(place.fInfoOffset, place.fInfoSize),
                     record.Sub(place.fBitsOffset, place.fBitsSize), usage, keepAlpha, palette);
}

/// A region given as region data: a 32-byte header with the rectangle count, then rectangles.
bool ReadRegionData(TQmByteReader data, TQmRegion& region) {
    // Reads the header size, skips the type field, and reads the rectangle count. The rest of the
    // header is passed over by the Seek, so headers longer than 32 bytes are also accepted.
    const std::uint32_t headerSize = data.U32();
    data.Skip(4);
    const std::uint32_t count = data.U32();
    if (!data.Ok() || headerSize < 32) {
        return false;
    }
    data.Seek(headerSize);
    // The size check uses 64 bits, so a huge count cannot wrap around, and it comes before reserve
    // so no memory is claimed for rectangles that aren't there. For example, a count of 3 needs 48
    // bytes after the header.
    if (!data.Has(std::uint64_t{count} * 16)) {
        return false;
    }
    region.fRects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        region.fRects.push_back(ReadRectL(data));
    }
    return data.Ok();
}

}  // namespace

// The table holds at least one slot, so slot 0 exists even when the header counts no handles.
TQmEmfPlayer::TQmEmfPlayer(const std::uint8_t* data, std::size_t size, const TEmfHeader& header,
                           TQmDeviceContext& dc)
    : fFile(data, size),
      fHeader(header),
      fDc(dc),
      fObjects(std::max<std::size_t>(header.fHandleCount, 1)) {}

bool TQmEmfPlayer::Play(const std::atomic<bool>* cancelRequest) {
    // The first record after the header record begins at the header's own size.
    std::size_t offset = fHeader.fHeaderSize;
    // The loop needs at least the 8-byte type and size to read another record. Running out of
    // records without seeing an end record ends in the false at the bottom.
    while (fFile.HasAt(offset, RecordHeaderSize)) {
        if (CancelRequested(cancelRequest)) {
            return false;
        }
        const std::uint32_t type = fFile.U32At(offset);
        const std::uint32_t size = fFile.U32At(offset + 4);
        // A size below 8 would never advance the offset (a size of 0 would loop forever). A size
        // past the end of the file would make later reads leave the file.
        if (size < RecordHeaderSize || !fFile.HasAt(offset, size)) {
            return false;
        }
        // The end record stops playback before anything after it is read.
        if (type == EmrEof) {
            return true;
        }
        // The reader spans the whole record, header included, so offsets stored inside records
        // (bitmaps, strings, advances) resolve from the record's start. The Seek puts the first
        // read at the first field after the header.
        TQmByteReader record = fFile.Sub(offset, size);
        record.Seek(RecordHeaderSize);
        PlayRecord(type, record);
        // A device context that reports itself broken stops playback with failure. No further
        // records are played into it.
        if (fDc.Broken()) {
            return false;
        }
        // The size is at least 8 here, so the offset always moves forward.
        offset += size;
    }
    return false;  // every enhanced metafile ends with an end record: this one was cut short
}

void TQmEmfPlayer::PlayRecord(std::uint32_t type, TQmByteReader record) {
    // A setting record is complete once its value is passed on. The value is read at the width the
    // table gives.
    if (const TQmSettingRecord* setting = FindSettingRecord(SettingRecords, type)) {
        fDc.ChangeSetting(setting->fSetting, ReadUnsigned(record, setting->fWidth));
        return;
    }
    TQmDcState& state = fDc.State();
    switch (type) {
        case EmrPolyBezier:
        case EmrPolygon:
        case EmrPolyline:
        case EmrPolyBezierTo:
        case EmrPolylineTo:
            Poly(type, record, TQmFieldWidth::Long);
            break;
        case EmrPolyBezier16:
        case EmrPolygon16:
        case EmrPolyline16:
        case EmrPolyBezierTo16:
        case EmrPolylineTo16:
            Poly(type, record, TQmFieldWidth::Word);
            break;
        case EmrPolyPolyline:
        case EmrPolyPolygon:
            PolyPoly(type, record, TQmFieldWidth::Long);
            break;
        case EmrPolyPolyline16:
        case EmrPolyPolygon16:
            PolyPoly(type, record, TQmFieldWidth::Word);
            break;
        case EmrPolyDraw:
            PolyDraw(record, TQmFieldWidth::Long);
            break;
        case EmrPolyDraw16:
            PolyDraw(record, TQmFieldWidth::Word);
            break;
        case EmrSetWindowExtEx:
            fDc.SetWindowExt(ReadPointL(record));
            break;
        case EmrSetWindowOrgEx:
            fDc.SetWindowOrg(ReadPointL(record));
            break;
        case EmrSetViewportExtEx:
            fDc.SetViewportExt(ReadPointL(record));
            break;
        case EmrSetViewportOrgEx:
            fDc.SetViewportOrg(ReadPointL(record));
            break;
        case EmrScaleViewportExtEx:
        case EmrScaleWindowExtEx: {
            // Numerators and denominators are passed through as doubles; what a zero denominator
            // does is up to the device context.
            const double xNum = record.I32();
            const double xDenom = record.I32();
            const double yNum = record.I32();
            const double yDenom = record.I32();
            if (type == EmrScaleWindowExtEx) {
                fDc.ScaleWindowExt(xNum, xDenom, yNum, yDenom);
            } else {
                fDc.ScaleViewportExt(xNum, xDenom, yNum, yDenom);
            }
            break;
        }
        case EmrSetPixelV: {
            const TQmPointD point = ReadPointL(record);
            const std::uint32_t color = record.U32();
            if (record.Ok()) {
                // The colour goes through ResolveColor, so it is interpreted by the device
                // context, for example against a selected palette.
                fDc.SetPixel(point, fDc.ResolveColor(color));
            }
            break;
        }
        case EmrSetMiterLimit: {
            // An integer by the format, but many writers store a float.
            const std::uint32_t bits = record.U32();
            float asFloat;
            std::memcpy(&asFloat, &bits, sizeof asFloat);
            // Integers up to 1000 are taken as they are. Larger bit patterns are read as a float.
            // A float 10.0 is stored as 0x41200000, far above 1000, and becomes 10.0. Any float of
            // 1.0 or more has a bit pattern well above 1000, so the two readings do not collide in
            // the accepted range.
            const double limit =
                bits <= 1000 ? static_cast<double>(bits) : static_cast<double>(asFloat);
            // Values outside 1 to 100 leave the previous miter limit in place.
            if (limit >= 1 && limit <= 100) {
                state.fMiterLimit = limit;
            }
            break;
        }
        case EmrMoveToEx:
            fDc.MoveTo(ReadPointL(record));
            break;
        case EmrLineTo:
            fDc.LineTo(ReadPointL(record));
            break;
        case EmrExcludeClipRect:
            fDc.ExcludeClipRect(ReadRectL(record));
            break;
        case EmrIntersectClipRect:
            fDc.IntersectClipRect(ReadRectL(record));
            break;
        case EmrSaveDc:
            fDc.SaveDC();
            break;
        case EmrRestoreDc:
            // The signed level is passed unchanged; the device context decides how negative values
            // are counted.
            fDc.RestoreDC(record.I32());
            break;
        case EmrSetWorldTransform: {
            const cairo_matrix_t m = ReadXForm(record);
            // A truncated record must not install a matrix built from partly read fields.
            if (record.Ok()) {
                fDc.SetWorldTransform(m);
            }
            break;
        }
        case EmrModifyWorldTransform: {
            const cairo_matrix_t m = ReadXForm(record);
            const std::uint32_t mode = record.U32();
            if (record.Ok()) {
                fDc.ModifyWorldTransform(m, mode);
            }
            break;
        }
        case EmrSelectObject:
        // Palettes live in the same object table as pens and brushes, so both records select
        // through the same path.
        case EmrSelectPalette:
            SelectObject(record.U32());
            break;
        case EmrDeleteObject:
            // Deleting empties the slot. ObjectSlot ignores handle 0 and stock handles, and may
            // grow the table for a handle it has not seen yet.
            if (TQmGdiObject* slot = ObjectSlot(record.U32())) {
                *slot = std::monostate{};
            }
            break;
        case EmrCreatePen:
            CreatePen(record);
            break;
        case EmrExtCreatePen:
            ExtCreatePen(record);
            break;
        case EmrCreateBrushIndirect:
            CreateBrush(record);
            break;
        case EmrCreateMonoBrush:
            CreateDibBrush(record, true);
            break;
        case EmrCreateDibPatternBrushPt:
            CreateDibBrush(record, false);
            break;
        case EmrExtCreateFontIndirectW:
            CreateFont(record);
            break;
        case EmrCreatePalette:
            CreatePalette(record);
            break;
        case EmrAngleArc: {
            const TQmPointD centre = ReadPointL(record);
            // The radius is stored unsigned; the start and sweep angles are floats.
            const double radius = record.U32();
            const double start = record.F32();
            const double sweep = record.F32();
            if (record.Ok()) {
                fDc.AngleArc(centre, radius, start, sweep);
            }
            break;
        }
        case EmrEllipse: {
            const TQmBox box = ReadRectL(record);
            if (record.Ok()) {
                fDc.Ellipse(box);
            }
            break;
        }
        case EmrRectangle: {
            const TQmBox box = ReadRectL(record);
            if (record.Ok()) {
                fDc.Rectangle(box);
            }
            break;
        }
        case EmrRoundRect: {
            const TQmBox box = ReadRectL(record);
            // The corner's ellipse width and height are stored as a point.
            const TQmPointD corner = ReadPointL(record);
            if (record.Ok()) {
                fDc.RoundRect(box, corner.x, corner.y);
            }
            break;
        }
        case EmrArc:
            Arc(record, TQmArcKind::Arc);
            break;
        case EmrChord:
            Arc(record, TQmArcKind::Chord);
            break;
        case EmrPie:
            Arc(record, TQmArcKind::Pie);
            break;
        case EmrArcTo:
            Arc(record, TQmArcKind::ArcTo);
            break;
        case EmrBeginPath:
            fDc.BeginPath();
            break;
        case EmrEndPath:
            fDc.EndPath();
            break;
        case EmrCloseFigure:
            fDc.CloseFigure();
            break;
        case EmrFillPath:
            fDc.FillPath();
            break;
        case EmrStrokeAndFillPath:
            fDc.StrokeAndFillPath();
            break;
        case EmrStrokePath:
            fDc.StrokePath();
            break;
        case EmrSelectClipPath:
            fDc.SelectClipPath(record.I32());
            break;
        case EmrAbortPath:
            fDc.AbortPath();
            break;
        case EmrFillRgn:
        case EmrFrameRgn:
        case EmrInvertRgn:
        case EmrPaintRgn:
            RegionRecord(type, record);
            break;
        case EmrExtSelectClipRgn:
            ExtSelectClipRegion(record);
            break;
        case EmrBitBlt:
        case EmrStretchBlt:
        case EmrMaskBlt:
        case EmrAlphaBlend:
        case EmrTransparentBlt:
            BitBlt(type, record);
            break;
        case EmrStretchDiBits:
            StretchDiBits(record);
            break;
        case EmrSetDiBitsToDevice:
            SetDiBitsToDevice(record);
            break;
        case EmrExtTextOutA:
        case EmrExtTextOutW:
            // The text block of ExtTextOut follows the 8-byte header, the 16-byte bounds, and 12
            // bytes of graphics mode and two scale floats. It therefore starts at 36.
            ExtTextOut(record, RecordHeaderSize + BoundsSize + 12, type == EmrExtTextOutW);
            break;
        case EmrPolyTextOutA:
        case EmrPolyTextOutW:
            PolyTextOut(record, type == EmrPolyTextOutW);
            break;
        case EmrSmallTextOut:
            SmallTextOut(record);
            break;
        case EmrGradientFill:
            GradientFill(record);
            break;
        default:
            break;  // records that change nothing we draw, comments, and unknown ones
    }
}

// --- Objects ----------------------------------------------------------------------------------

TQmGdiObject* TQmEmfPlayer::ObjectSlot(std::uint32_t index) {
    // Handle 0 stands for the metafile itself, and stock objects are selected by number, so
    // neither has a slot that records may write.
    if (index == 0 || (index & StockObjectFlag) != 0) {
        return nullptr;  // slot 0 is the metafile itself
    }
    if (index >= fObjects.size()) {
        // Some writers count their handles short; grow the table, within reason.
        if (index >= MaxObjects) {
            return nullptr;
        }
        // New slots are empty. For example, with a header count of 4, a handle of 10 grows the
        // table to 11 slots, and a handle of 65536 is refused.
        fObjects.resize(index + 1);
    }
    return &fObjects[index];
}

void TQmEmfPlayer::SelectObject(std::uint32_t index) {
    // A stock handle goes straight to the device context with the flag cleared. An ordinary handle
    // beyond the table is ignored here rather than growing it.
    if (index & StockObjectFlag) {
        fDc.SelectStockObject(index & ~StockObjectFlag);
        return;
    }
    if (index < fObjects.size()) {
        fDc.SelectObject(fObjects[index]);
    }
}

void TQmEmfPlayer::CreatePen(TQmByteReader& record) {
    // The handle is the first field, so it is read before the pen. The pen is read even when the
    // handle is refused, in which case the pen is dropped.
    TQmGdiObject* slot = ObjectSlot(record.U32());
    const TQmPen pen = ReadLogPen(record, TQmFieldWidth::Long, fDc);
    if (slot != nullptr) {
        *slot = record.Ok() ? TQmGdiObject(pen) : TQmGdiObject(TQmPlaceholder{});
    }
}

void TQmEmfPlayer::ExtCreatePen(TQmByteReader& record) {
    TQmGdiObject* slot = ObjectSlot(record.U32());
    record.Skip(16);  // the bitmap of pattern pens: drawn with the pen's colour instead
    TQmPen pen;
    pen.fStyle = record.U32();
    pen.fWidth = record.U32();
    const std::uint32_t brushStyle = record.U32();
    pen.fColor = fDc.ResolveColor(record.U32());
    // Skips the hatch field; the dash count follows it.
    record.Skip(4);
    const std::uint32_t entries = record.U32();
    // A pen without the geometric flag is cosmetic.
    pen.fCosmetic = (pen.fStyle & PsGeometric) == 0;
    // Dash entries are read only for user-style pens with at most 16 entries; a longer list leaves
    // the pen without dashes.
    if ((pen.fStyle & PsStyleMask) == PsUserStyle && entries <= 16) {
        for (std::uint32_t i = 0; i < entries; ++i) {
            pen.fUserDashes.push_back(record.U32());
        }
    }
    if (brushStyle == BsNull) {  // a pen painted with the null brush draws nothing
        pen.fStyle = (pen.fStyle & ~PsStyleMask) | PsNull;
    }
    if (slot != nullptr) {
        *slot = record.Ok() ? TQmGdiObject(pen) : TQmGdiObject(TQmPlaceholder{});
    }
}

void TQmEmfPlayer::CreateBrush(TQmByteReader& record) {
    TQmGdiObject* slot = ObjectSlot(record.U32());
    const TQmBrush brush = ReadLogBrush(record, TQmFieldWidth::Long, fDc);
    if (slot != nullptr) {
        *slot = record.Ok() ? TQmGdiObject(brush) : TQmGdiObject(TQmPlaceholder{});
    }
}

void TQmEmfPlayer::CreateDibBrush(TQmByteReader& record, bool monochrome) {
    TQmGdiObject* slot = ObjectSlot(record.U32());
    const std::uint32_t usage = record.U32();
    const TDibPlace place = ReadDibPlace(record);
    std::shared_ptr<TQmDib> tile;
    if (record.Ok()) {
        // Tiles never keep alpha. A colour table of palette indices is resolved against the device
        // context's current palette entries.
        tile = DecodeDibAt(record, place, usage, false, fDc.PaletteEntries());
    }
    if (slot != nullptr) {
        *slot = PatternBrush(std::move(tile), monochrome);
    }
}

void TQmEmfPlayer::CreateFont(TQmByteReader& record) {
    TQmGdiObject* slot = ObjectSlot(record.U32());
    // ReadLogFont gives nothing on a malformed font, and the handle then gets a placeholder.
    std::optional<TQmFont> font = ReadLogFont(record, TQmFieldWidth::Long);
    if (slot != nullptr) {
        *slot = font ? TQmGdiObject(std::move(*font)) : TQmGdiObject(TQmPlaceholder{});
    }
}

void TQmEmfPlayer::CreatePalette(TQmByteReader& record) {
    TQmGdiObject* slot = ObjectSlot(record.U32());
    // Unlike pens and brushes, the palette is stored without checking whether the record was read
    // in full.
    TQmPalette palette = ReadLogPalette(record);
    if (slot != nullptr) {
        *slot = std::move(palette);
    }
}

// --- Drawing ----------------------------------------------------------------------------------

void TQmEmfPlayer::Poly(std::uint32_t type, TQmByteReader& record, TQmFieldWidth width) {
    // The point count follows the bounds; the points follow the count.
    record.Skip(BoundsSize);
    const std::uint32_t count = record.U32();
    const std::vector<TQmPointD> points = ReadPoints(record, count, width);
    // Nothing is drawn when ReadPoints yields no points, whether the count is 0 or the points do
    // not fit.
    if (points.empty()) {
        return;
    }
    // The 16-bit types lie a fixed 83 above their 32-bit twins. For example, EmrPolyline16 is 87,
    // minus 83 gives 4, which is EmrPolyline, so a single switch serves both widths.
    switch (width == TQmFieldWidth::Word ? type - (EmrPolyBezier16 - EmrPolyBezier) : type) {
        case EmrPolyBezier:
            fDc.PolyBezier(points);
            break;
        case EmrPolygon:
            fDc.Polygon(points);
            break;
        case EmrPolyline:
            fDc.Polyline(points);
            break;
        case EmrPolyBezierTo:
            fDc.PolyBezierTo(points);
            break;
        case EmrPolylineTo:
            fDc.PolylineTo(points);
            break;
        default:
            break;
    }
}

void TQmEmfPlayer::PolyPoly(std::uint32_t type, TQmByteReader& record, TQmFieldWidth width) {
    record.Skip(BoundsSize);
    const std::uint32_t figures = record.U32();
    const std::uint32_t total = record.U32();
    // Checks that the per-figure counts and all points fit before allocating anything. For
    // example, 2 figures and 10 points of 16-bit coordinates need 8 + 40 = 48 bytes.
    if (!record.Ok() ||
        !record.Has(std::uint64_t{figures} * 4 + std::uint64_t{total} * 2 * FieldBytes(width))) {
        return;
    }
    std::vector<std::uint32_t> counts(figures);
    std::uint64_t sum = 0;
    for (std::uint32_t& count : counts) {
        count = record.U32();
        sum += count;
    }
    // Counts that add up to more than the stated total do not match the checked size, so the
    // record is dropped. The sum is kept in 64 bits so that it cannot wrap.
    if (sum > total) {
        return;
    }
    std::vector<std::vector<TQmPointD>> polys;
    polys.reserve(figures);
    for (std::uint32_t count : counts) {
        // Figures are read one after another; each count says how many points belong to that
        // figure.
        polys.push_back(ReadPoints(record, count, width));
    }
    if (type == EmrPolyPolygon || type == EmrPolyPolygon16) {
        fDc.PolyPolygon(polys);
    } else {
        fDc.PolyPolyline(polys);
    }
}

void TQmEmfPlayer::PolyDraw(TQmByteReader& record, TQmFieldWidth width) {
    record.Skip(BoundsSize);
    const std::uint32_t count = record.U32();
    const std::vector<TQmPointD> points = ReadPoints(record, count, width);
    // The type bytes, one per point, follow all the points. Taking the count from points.size()
    // keeps the two lists the same length.
    const std::uint8_t* types = record.Bytes(points.size());
    if (points.empty() || types == nullptr) {
        return;
    }
    fDc.PolyDraw(points, std::vector<std::uint8_t>(types, types + points.size()));
}

void TQmEmfPlayer::Arc(TQmByteReader& record, TQmArcKind kind) {
    const TQmBox box = ReadRectL(record);
    const TQmPointD start = ReadPointL(record);
    const TQmPointD end = ReadPointL(record);
    if (record.Ok()) {
        fDc.Arc(kind, box, start, end);
    }
}

void TQmEmfPlayer::ExtTextOut(TQmByteReader& record, std::size_t emrTextOffset, bool wide) {
    // The offset is from the record's start, which lets PolyTextOut aim this method at each of its
    // text blocks. The block holds the reference point, character count, string offset, options,
    // rectangle and advance offset, in that order.
    record.Seek(emrTextOffset);
    TQmTextOut text;
    text.fReference = ReadPointL(record);
    const std::uint32_t count = record.U32();
    const std::uint32_t offString = record.U32();
    text.fOptions = record.U32();
    text.fRect = ReadRectL(record);
    // The text block of these records always carries a rectangle field, unlike SmallTextOut, where
    // it depends on the options.
    text.fHasRect = true;
    const std::uint32_t offDx = record.U32();
    if (!record.Ok()) {
        return;
    }
    const std::size_t bytes = std::size_t{count} * (wide ? 2 : 1);
    // The string offset counts from the record's start and must leave room for every character, at
    // 1 byte each or 2 when wide.
    if (!record.HasAt(offString, bytes)) {
        return;
    }
    const std::uint8_t* chars = record.Data() + offString;
    text.fText = DecodeRecordText(fDc, chars, count, wide);
    // One advance per character, or an x and y advance each with ETO_PDY; the y ones are unused.
    const std::size_t stride = (text.fOptions & EtoPdy) ? 8 : 4;
    // Advances are used only when decoding gave exactly one character per stored one; otherwise
    // they would not line up. With ETO_PDY and 5 characters, 40 bytes are needed, and the x
    // advances sit at offDx, offDx+8, offDx+16 and so on.
    if (offDx != 0 && text.fText.size() == count &&
        record.HasAt(offDx, std::size_t{count} * stride)) {
        for (std::uint32_t i = 0; i < count; ++i) {
            text.fDx.push_back(record.I32At(offDx + i * stride));
        }
    }
    DrawTextOut(fDc, text);
}

void TQmEmfPlayer::PolyTextOut(TQmByteReader& record, bool wide) {
    // Skips the bounds, the graphics mode and the two scale floats; the string count comes next,
    // then the text blocks side by side.
    record.Skip(BoundsSize + 12);
    const std::uint32_t strings = record.U32();
    const std::size_t first = record.Position();
    if (!record.Ok() || !record.Has(std::uint64_t{strings} * EmrTextSize)) {
        return;
    }
    for (std::uint32_t i = 0; i < strings; ++i) {
        // Each block gets a fresh copy of the whole reader, so the offsets in each block still
        // count from the record's start and one block's reads cannot disturb the next. Block 2
        // starts at first + 80.
        TQmByteReader copy = record;
        ExtTextOut(copy, first + i * EmrTextSize, wide);
    }
}

// Has no bounds field. The reference point, character count and options are followed by the
// graphics mode and two scales, an optional rectangle, and the characters.
void TQmEmfPlayer::SmallTextOut(TQmByteReader& record) {
    TQmTextOut text;
    text.fReference = ReadPointL(record);
    const std::uint32_t count = record.U32();
    text.fOptions = record.U32();
    record.Skip(12);  // graphics mode, scales
    if (!(text.fOptions & EtoNoRect)) {
        text.fRect = ReadRectL(record);
        text.fHasRect = true;
    }
    // ETO_SMALL_CHARS marks 8-bit characters; without it each character takes 2 bytes.
    const bool narrow = (text.fOptions & EtoSmallChars) != 0;
    const std::uint8_t* chars = record.Bytes(std::size_t{count} * (narrow ? 1 : 2));
    if (chars == nullptr) {
        return;
    }
    text.fText = DecodeRecordText(fDc, chars, count, !narrow);
    DrawTextOut(fDc, text);
}

// Reads the destination rectangle, raster operation, source origin, the skipped source transform
// and colour, the bitmap's usage and place, and for stretching types the source size.
void TQmEmfPlayer::BitBlt(std::uint32_t type, TQmByteReader& record) {
    record.Skip(BoundsSize);
    const double x = record.I32();
    const double y = record.I32();
    const double cx = record.I32();
    const double cy = record.I32();
    const std::uint32_t rop = record.U32();
    const double xSrc = record.I32();
    const double ySrc = record.I32();
    record.Skip(24);  // the source transform: the bitmap's own pixels are what we have
    record.Skip(4);   // background colour of the source
    const std::uint32_t usage = record.U32();
    const TDibPlace place = ReadDibPlace(record);
    double cxSrc = cx;
    double cySrc = cy;
    // Only these types store a source size. The others copy at one to one, so their source is as
    // big as the destination.
    if (type == EmrStretchBlt || type == EmrAlphaBlend || type == EmrTransparentBlt) {
        cxSrc = record.I32();
        cySrc = record.I32();
    }
    if (!record.Ok()) {
        return;
    }
    const TQmBox dest{x, y, x + cx, y + cy};
    // A record without a bitmap can only paint with the brush. This is done for BitBlt and
    // StretchBlt; the other blit types then draw nothing.
    if (place.fInfoSize == 0) {
        if (type == EmrBitBlt || type == EmrStretchBlt) {
            fDc.PatBlt(dest, rop);
        }
        return;
    }
    const bool alphaBlend = type == EmrAlphaBlend;
    // For AlphaBlend the rop field holds the blend function: bits 16 to 23 are the constant alpha
    // and bits 24 to 31 the alpha format. For example, 0x01FF0000 asks for per-pixel alpha with a
    // constant alpha of 255.
    const bool sourceAlpha = alphaBlend && ((rop >> 24) & 0xFF) == AcSrcAlpha;
    std::shared_ptr<TQmDib> dib =
        DecodeDibAt(record, place, usage, sourceAlpha, fDc.PaletteEntries());
    if (!dib) {
        return;
    }
    const TQmBox source{xSrc, ySrc, xSrc + cxSrc, ySrc + cySrc};
    if (alphaBlend) {
        fDc.StretchBlt(*dib, source, dest, RopSrcCopy,
                       static_cast<std::uint8_t>((rop >> 16) & 0xFF));
    } else if (type == EmrTransparentBlt) {
        // The colour in the raster operation's place is the one that shows what lies beneath.
        dib->MakeTransparent(rop & 0xFFFFFF);
        // The transparent colour has been cleared from the bitmap, so a plain copy lets what lies
        // beneath show through.
        fDc.StretchBlt(*dib, source, dest, RopSrcCopy);
    } else {
        // Remaining blits pass their raster operation through unchanged.
        fDc.StretchBlt(*dib, source, dest, rop);
    }
}

// Unlike BitBlt, this record stores the source rectangle before the bitmap place and the
// destination size after the raster operation.
void TQmEmfPlayer::StretchDiBits(TQmByteReader& record) {
    record.Skip(BoundsSize);
    const double x = record.I32();
    const double y = record.I32();
    const double xSrc = record.I32();
    const double ySrc = record.I32();
    const double cxSrc = record.I32();
    const double cySrc = record.I32();
    const TDibPlace place = ReadDibPlace(record);
    const std::uint32_t usage = record.U32();
    const std::uint32_t rop = record.U32();
    const double cx = record.I32();
    const double cy = record.I32();
    if (!record.Ok()) {
        return;
    }
    const TQmBox dest{x, y, x + cx, y + cy};
    std::shared_ptr<TQmDib> dib =
        place.fInfoSize == 0 ? nullptr
                             : DecodeDibAt(record, place, usage, false, fDc.PaletteEntries());
    if (!dib) {
        // The ternary operation code is bits 16 to 23 of rop. The test compares the result bits
        // for source 1 with those for source 0. PATCOPY 0xF0 gives 0x30 on both sides, so it does
        // not depend on the source. SRCCOPY 0xCC gives 0x33 against 0x00, so it does depend on the
        // source and nothing is painted.
        const std::uint32_t rop3 = (rop >> 16) & 0xFF;
        if (((rop3 >> 2) & 0x33) == (rop3 & 0x33)) {
            fDc.PatBlt(dest, rop);  // an operation without a source needs no bitmap
        }
        return;
    }
    fDc.StretchDiBits(*dib, {xSrc, ySrc, xSrc + cxSrc, ySrc + cySrc}, dest, rop);
}

// Copies the bitmap at one to one: the same width and height serve as the source size and the
// destination size, and the operation is always a plain copy.
void TQmEmfPlayer::SetDiBitsToDevice(TQmByteReader& record) {
    record.Skip(BoundsSize);
    const double x = record.I32();
    const double y = record.I32();
    const double xSrc = record.I32();
    const double ySrc = record.I32();
    const double cx = record.I32();
    const double cy = record.I32();
    const TDibPlace place = ReadDibPlace(record);
    const std::uint32_t usage = record.U32();
    if (!record.Ok()) {
        return;
    }
    std::shared_ptr<TQmDib> dib = DecodeDibAt(record, place, usage, false, fDc.PaletteEntries());
    if (!dib) {
        return;
    }
    fDc.StretchDiBits(*dib, {xSrc, ySrc, xSrc + cx, ySrc + cy}, {x, y, x + cx, y + cy}, RopSrcCopy);
}

// Each vertex takes 16 bytes: a 32-bit x and y, then red, green, blue and alpha as 16-bit values,
// with alpha skipped. Each item holds three vertex indices for triangles or two for rectangles.
void TQmEmfPlayer::GradientFill(TQmByteReader& record) {
    record.Skip(BoundsSize);
    const std::uint32_t vertexCount = record.U32();
    const std::uint32_t itemCount = record.U32();
    const std::uint32_t mode = record.U32();
    const bool triangles = mode == GradientFillTriangle;
    if (!triangles && mode != GradientFillRectH && mode != GradientFillRectV) {
        return;
    }
    const std::size_t itemSize = triangles ? 12 : 8;
    // Checks that every vertex and item fits before allocating. For example, 3 vertices and 1
    // triangle need 48 + 12 = 60 bytes.
    if (!record.Ok() ||
        !record.Has(std::uint64_t{vertexCount} * 16 + std::uint64_t{itemCount} * itemSize)) {
        return;
    }
    std::vector<TQmGradientVertex> vertices(vertexCount);
    for (TQmGradientVertex& vertex : vertices) {
        vertex.fPoint = ReadPointL(record);
        // Channels run from 0 to 65535 and are scaled to 0 to 1; 0xFF00 becomes about 0.996.
        vertex.fRed = record.U16() / 65535.0;
        vertex.fGreen = record.U16() / 65535.0;
        vertex.fBlue = record.U16() / 65535.0;
        record.Skip(2);
    }
    std::vector<std::array<std::uint32_t, 3>> items(itemCount);
    for (std::array<std::uint32_t, 3>& item : items) {
        item[0] = record.U32();
        item[1] = record.U32();
        // Rectangles have no third index; 0 fills it so every item has the same shape.
        item[2] = triangles ? record.U32() : 0;
    }
    fDc.GradientFill(vertices, items,
                     triangles                   ? TQmGradientMode::Triangles
                     : mode == GradientFillRectH ? TQmGradientMode::HorizontalRects
                                                 : TQmGradientMode::VerticalRects);
}

void TQmEmfPlayer::RegionRecord(std::uint32_t type, TQmByteReader& record) {
    record.Skip(BoundsSize);
    const std::uint32_t dataSize = record.U32();
    std::uint32_t brushIndex = 0;
    double width = 0;
    double height = 0;
    // FillRgn and FrameRgn add a brush handle after the data size, and FrameRgn also adds the
    // frame's width and height. The region data follows these fields.
    if (type == EmrFillRgn || type == EmrFrameRgn) {
        brushIndex = record.U32();
    }
    if (type == EmrFrameRgn) {
        width = record.I32();
        height = record.I32();
    }
    TQmRegion region;
    // The region data starts right after the fields read so far and runs for dataSize bytes.
    // Unreadable data draws nothing.
    if (!record.Ok() || !ReadRegionData(record.Sub(record.Position(), dataSize), region)) {
        return;
    }
    if (type == EmrInvertRgn) {
        fDc.InvertRegion(region);
        return;
    }
    if (type == EmrPaintRgn) {
        // PaintRgn uses the brush currently selected rather than one named in the record.
        fDc.FillRegion(region, fDc.State().fBrush);
        return;
    }
    // The brush is looked up without ObjectSlot, so the table never grows here. A handle outside
    // the table, an empty slot or a slot holding anything but a brush draws nothing.
    const TQmGdiObject* object = brushIndex < fObjects.size() ? &fObjects[brushIndex] : nullptr;
    const auto* brush = object != nullptr ? std::get_if<TQmBrush>(object) : nullptr;
    if (brush == nullptr) {
        return;
    }
    if (type == EmrFillRgn) {
        fDc.FillRegion(region, *brush);
    } else {
        fDc.FrameRegion(region, *brush, width, height);
    }
}

void TQmEmfPlayer::ExtSelectClipRegion(TQmByteReader& record) {
    // This record has no bounds: the region data size and the combining mode come first, and the
    // region data follows.
    const std::uint32_t dataSize = record.U32();
    const std::int32_t mode = record.I32();
    if (!record.Ok()) {
        return;
    }
    if (dataSize == 0) {
        // A size of 0 passes no region, together with the mode, to the device context.
        fDc.SelectClipRegion(nullptr, mode);
        return;
    }
    TQmRegion region;
    // Region data that cannot be read leaves the clip as it was.
    if (ReadRegionData(record.Sub(record.Position(), dataSize), region)) {
        fDc.SelectClipRegion(&region, mode);
    }
}

}  // namespace quillmere::metafile
