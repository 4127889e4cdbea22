/*
 * Plays a Windows metafile record by record onto a TQmDeviceContext. Play walks the records from
 * the header's records offset, checks each record's size word against the file, and hands
 * PlayRecord a reader over that record's parameters. PlayRecord serves simple setting records from
 * a table and passes the rest to per-record helpers. These decode the parameters, most coordinates
 * being stored in reverse order, and call the context. Created pens, brushes, fonts, palettes and
 * regions live in an object table indexed by 16-bit handles, filled into freed slots first, which
 * select, delete and region records then refer to.
 */
#include "io/metafile/wmf_player.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "io/metafile/dib.h"
#include "io/metafile/metafile_text.h"
#include "io/metafile/record_fields.h"
#include "io/progress.h"

namespace quillmere::metafile {
namespace {

// Record functions of Windows metafiles.
enum : std::uint16_t {
    WmfEof = 0x0000,
    WmfSaveDc = 0x001E,
    WmfRealizePalette = 0x0035,
    WmfCreatePalette = 0x00F7,
    WmfSetBkMode = 0x0102,
    WmfSetMapMode = 0x0103,
    WmfSetRop2 = 0x0104,
    WmfSetPolyFillMode = 0x0106,
    WmfRestoreDc = 0x0127,
    WmfInvertRegion = 0x012A,
    WmfPaintRegion = 0x012B,
    WmfSelectClipRegion = 0x012C,
    WmfSelectObject = 0x012D,
    WmfSetTextAlign = 0x012E,
    WmfDibCreatePatternBrush = 0x0142,
    WmfDeleteObject = 0x01F0,
    WmfCreatePatternBrush = 0x01F9,
    WmfSetBkColor = 0x0201,
    WmfSetTextColor = 0x0209,
    WmfSetWindowOrg = 0x020B,
    WmfSetWindowExt = 0x020C,
    WmfOffsetWindowOrg = 0x020F,
    WmfLineTo = 0x0213,
    WmfMoveTo = 0x0214,
    WmfFillRegion = 0x0228,
    WmfSelectPalette = 0x0234,
    WmfCreatePenIndirect = 0x02FA,
    WmfCreateFontIndirect = 0x02FB,
    WmfCreateBrushIndirect = 0x02FC,
    WmfPolygon = 0x0324,
    WmfPolyline = 0x0325,
    WmfScaleWindowExt = 0x0410,
    WmfExcludeClipRect = 0x0415,
    WmfIntersectClipRect = 0x0416,
    WmfEllipse = 0x0418,
    WmfRectangle = 0x041B,
    WmfSetPixel = 0x041F,
    WmfFrameRegion = 0x0429,
    WmfTextOut = 0x0521,
    WmfPolyPolygon = 0x0538,
    WmfRoundRect = 0x061C,
    WmfPatBlt = 0x061D,
    WmfCreateRegion = 0x06FF,
    WmfArc = 0x0817,
    WmfPie = 0x081A,
    WmfChord = 0x0830,
    WmfBitBlt = 0x0922,
    WmfDibBitBlt = 0x0940,
    WmfExtTextOut = 0x0A32,
    WmfStretchBlt = 0x0B23,
    WmfDibStretchBlt = 0x0B41,
    WmfSetDibToDev = 0x0D33,
    WmfStretchDib = 0x0F43
};

// Handles in select and delete records are 16 bits wide, so 65536 slots is the most any record can
// address.
constexpr std::size_t MaxObjects = 65536;

// Modes are 16-bit fields, colours 32-bit COLORREFs.
constexpr TQmSettingRecord SettingRecords[] = {
    {WmfSetMapMode, TQmDcSetting::MapMode, TQmFieldWidth::Word},
    {WmfSetBkMode, TQmDcSetting::BkMode, TQmFieldWidth::Word},
    {WmfSetPolyFillMode, TQmDcSetting::PolyFillMode, TQmFieldWidth::Word},
    {WmfSetRop2, TQmDcSetting::Rop2, TQmFieldWidth::Word},
    {WmfSetTextAlign, TQmDcSetting::TextAlign, TQmFieldWidth::Word},
    {WmfSetTextColor, TQmDcSetting::TextColor, TQmFieldWidth::Long},
    {WmfSetBkColor, TQmDcSetting::BkColor, TQmFieldWidth::Long},
};

/// Coordinates of WMF records come in reverse order: the last parameter first.
TQmPointD ReadReversedPoint(TQmByteReader& params) {
    const double y = params.I16();
    const double x = params.I16();
    return {x, y};
}

TQmBox ReadReversedBox(TQmByteReader& params) {
    // The four edges are stored bottom, right, top, left, the reverse of ReadRect's order.
    const double bottom = params.I16();
    const double right = params.I16();
    const double top = params.I16();
    const double left = params.I16();
    return {left, top, right, bottom};
}

/// A rectangle stored as its size and then its corner, both in reverse order.
TQmBox ReadReversedSizedBox(TQmByteReader& params) {
    // Stored as height, width, y, x: height 10, width 20 and corner (5, 7) give the box 5, 7, 25,
    // 17.
    const double height = params.I16();
    const double width = params.I16();
    const TQmPointD corner = ReadReversedPoint(params);
    return {corner.x, corner.y, corner.x + width, corner.y + height};
}

/// The function's high byte counts the parameter words of the form without a bitmap.
bool HasNoBitmap(std::uint16_t function, std::uint32_t recordWords) {
    // For BitBlt, 0x0922, the high byte 9 plus the 3 words of the record header gives 12, so a
    // 12-word BitBlt record carries no bitmap.
    return recordWords == static_cast<std::uint32_t>((function >> 8) + 3);
}

}  // namespace

TQmWmfPlayer::TQmWmfPlayer(const std::uint8_t* data, std::size_t size, const TWmfHeader& header,
                           TQmDeviceContext& dc)
    : fFile(data, size),
      fHeader(header),
      fDc(dc),
      fObjects(std::max<std::size_t>(header.fObjectCount, 1)) {
    // At least one slot exists even when the header declares no objects, and every slot starts out
    // free.
    for (std::size_t i = 0; i < fObjects.size(); ++i) {
        fFreeSlots.insert(fFreeSlots.end(), i);
    }
}

bool TQmWmfPlayer::Play(const std::atomic<bool>* cancelRequest) {
    std::size_t offset = fHeader.fRecordsOffset;
    // A record needs at least its 6-byte header: the 32-bit size in 16-bit words and the 16-bit
    // function.
    while (fFile.HasAt(offset, 6)) {
        // Cancellation is checked once per record, before the record is read.
        if (CancelRequested(cancelRequest)) {
            return false;
        }
        const std::uint32_t words = fFile.U32At(offset);
        const std::uint16_t function = fFile.U16At(offset + 4);
        // The end record stops playback before its size is checked, so its size word is never
        // validated.
        if (function == WmfEof) {
            return true;
        }
        // The size counts 16-bit words including the header, so 5 words make a 10-byte record
        // whose parameters are its last 4 bytes; fewer than 3 words could not hold the header.
        // Widening to 64 bits keeps the doubling from wrapping before the bounds check.
        const std::uint64_t bytes = std::uint64_t{words} * 2;
        if (words < 3 || !fFile.HasAt(offset, bytes)) {
            return false;
        }
        // The parameters start after the 6-byte header and run to the record's end.
        PlayRecord(function, fFile.Sub(offset + 6, static_cast<std::size_t>(bytes) - 6), words);
        // A context that has become unusable ends playback as a failure instead of drawing the
        // records that remain.
        if (fDc.Broken()) {
            return false;
        }
        offset += static_cast<std::size_t>(bytes);
    }
    // Some writers leave out the end record; a file that stops inside a record was cut short.
    return offset == fFile.Size();
}

void TQmWmfPlayer::PlayRecord(std::uint16_t function, TQmByteReader params,
                              std::uint32_t recordWords) {
    // Setting records are matched before the switch, and their single field is read at the width
    // the table gives.
    if (const TQmSettingRecord* setting = FindSettingRecord(SettingRecords, function)) {
        fDc.ChangeSetting(setting->fSetting, ReadUnsigned(params, setting->fWidth));
        return;
    }
    TQmDcState& state = fDc.State();
    switch (function) {
        case WmfSaveDc:
            fDc.SaveDC();
            break;
        case WmfRestoreDc:
            fDc.RestoreDC(params.I16());
            break;
        // The viewport is where the picture goes: records that would move it are not followed.
        case WmfSetWindowOrg:
            fDc.SetWindowOrg(ReadReversedPoint(params));
            break;
        case WmfSetWindowExt:
            fDc.SetWindowExt(ReadReversedPoint(params));
            break;
        case WmfOffsetWindowOrg: {
            const TQmPointD offset = ReadReversedPoint(params);
            // The offset is added to the origin in the current state, so repeated offset records
            // add up.
            fDc.SetWindowOrg({state.fWindowOrg.x + offset.x, state.fWindowOrg.y + offset.y});
            break;
        }
        case WmfScaleWindowExt: {
            // The four factors are stored in reverse: y denominator, y numerator, x denominator, x
            // numerator.
            const double yDenom = params.I16();
            const double yNum = params.I16();
            const double xDenom = params.I16();
            const double xNum = params.I16();
            fDc.ScaleWindowExt(xNum, xDenom, yNum, yDenom);
            break;
        }
        case WmfMoveTo:
            fDc.MoveTo(ReadReversedPoint(params));
            break;
        case WmfLineTo:
            fDc.LineTo(ReadReversedPoint(params));
            break;
        case WmfPolygon:
            Polygon(params, true);
            break;
        case WmfPolyline:
            Polygon(params, false);
            break;
        case WmfPolyPolygon:
            PolyPolygon(params);
            break;
        case WmfRectangle:
            fDc.Rectangle(ReadReversedBox(params));
            break;
        case WmfEllipse:
            fDc.Ellipse(ReadReversedBox(params));
            break;
        case WmfRoundRect: {
            const double height = params.I16();
            const double width = params.I16();
            // The rounding height and width are stored before the box, reversed like the box
            // itself.
            fDc.RoundRect(ReadReversedBox(params), width, height);
            break;
        }
        case WmfArc:
            Arc(params, TQmArcKind::Arc);
            break;
        case WmfPie:
            Arc(params, TQmArcKind::Pie);
            break;
        case WmfChord:
            Arc(params, TQmArcKind::Chord);
            break;
        case WmfSetPixel: {
            // The 32-bit colour precedes the reversed point; the pixel is set only when both
            // fitted.
            const std::uint32_t color = params.U32();
            const TQmPointD point = ReadReversedPoint(params);
            if (params.Ok()) {
                fDc.SetPixel(point, fDc.ResolveColor(color));
            }
            break;
        }
        case WmfExcludeClipRect:
            fDc.ExcludeClipRect(ReadReversedBox(params));
            break;
        case WmfIntersectClipRect:
            fDc.IntersectClipRect(ReadReversedBox(params));
            break;
        case WmfTextOut:
            TextOut(params);
            break;
        case WmfExtTextOut:
            ExtTextOut(params);
            break;
        case WmfPatBlt: {
            // The raster operation comes first, then the size and corner; a short record draws
            // nothing.
            const std::uint32_t rop = params.U32();
            const TQmBox box = ReadReversedSizedBox(params);
            if (params.Ok()) {
                fDc.PatBlt(box, rop);
            }
            break;
        }
        case WmfBitBlt:
        case WmfDibBitBlt:
        case WmfStretchBlt:
        case WmfDibStretchBlt:
            BitBlt(params, function, recordWords);
            break;
        case WmfStretchDib:
            StretchDib(params);
            break;
        case WmfSetDibToDev:
            SetDibToDevice(params);
            break;
        case WmfCreatePenIndirect:
            CreatePen(params);
            break;
        case WmfCreateBrushIndirect:
            CreateBrush(params);
            break;
        case WmfCreateFontIndirect:
            CreateFont(params);
            break;
        case WmfCreatePalette:
            CreatePalette(params);
            break;
        case WmfCreateRegion:
            CreateRegion(params);
            break;
        case WmfCreatePatternBrush:
            CreatePatternBrush(params);
            break;
        case WmfDibCreatePatternBrush:
            CreateDibPatternBrush(params);
            break;
        case WmfSelectObject:
        case WmfSelectPalette:
            // Palettes are selected through the same object table as pens, brushes and fonts.
            SelectObject(params.U16());
            break;
        case WmfDeleteObject:
            DeleteObject(params.U16());
            break;
        case WmfSelectClipRegion: {
            // std::get_if yields null both for an index past the table and for a slot holding
            // something other than a region, and that null is passed on to the context.
            const auto* region = std::get_if<TQmRegion>(Object(params.U16()));
            fDc.SelectClipRegion(region, RgnCopy);
            break;
        }
        case WmfFillRegion:
        case WmfPaintRegion:
        case WmfInvertRegion:
        case WmfFrameRegion:
            DrawRegion(params, function);
            break;
        default:
            break;  // records that change nothing we draw, and unknown ones
    }
}

// --- Objects ----------------------------------------------------------------------------------

void TQmWmfPlayer::AddObject(TQmGdiObject object) {
    // Freed slots are filled before the table grows, taking the first one fFreeSlots holds; once
    // MaxObjects is reached with no free slot, the object is not stored.
    if (!fFreeSlots.empty()) {
        const std::size_t slot = *fFreeSlots.begin();
        fFreeSlots.erase(fFreeSlots.begin());
        fObjects[slot] = std::move(object);
    } else if (fObjects.size() < MaxObjects) {
        // The header's object count is too small in some files; be generous, within reason.
        fObjects.push_back(std::move(object));
    }
}

const TQmGdiObject* TQmWmfPlayer::Object(std::uint16_t index) const {
    // Indices past the table give null, which callers treat as nothing to select or draw.
    return index < fObjects.size() ? &fObjects[index] : nullptr;
}

void TQmWmfPlayer::SelectObject(std::uint16_t index) {
    const TQmGdiObject* object = Object(index);
    if (object == nullptr) {
        return;
    }
    fDc.SelectObject(*object);
}

void TQmWmfPlayer::DeleteObject(std::uint16_t index) {
    // Deleting an empty slot, or an index past the table, does nothing, so a slot is never added
    // to the free set twice.
    if (index < fObjects.size() && !std::holds_alternative<std::monostate>(fObjects[index])) {
        fObjects[index] = std::monostate{};
        fFreeSlots.insert(index);
    }
}

void TQmWmfPlayer::CreatePen(TQmByteReader& params) {
    const TQmPen pen = ReadLogPen(params, TQmFieldWidth::Word, fDc);
    // A record too short for its fields still takes a slot, holding a placeholder instead of the
    // pen, so the slots of the objects created after it do not shift.
    AddObject(params.Ok() ? TQmGdiObject(pen) : TQmGdiObject(TQmPlaceholder{}));
}

void TQmWmfPlayer::CreateBrush(TQmByteReader& params) {
    const TQmBrush brush = ReadLogBrush(params, TQmFieldWidth::Word, fDc);
    // A null brush needs nothing but its style.
    const bool complete = params.Ok() || brush.fStyle == TQmBrushStyle::Null;
    AddObject(complete ? TQmGdiObject(brush) : TQmGdiObject(TQmPlaceholder{}));
}

void TQmWmfPlayer::CreateFont(TQmByteReader& params) {
    std::optional<TQmFont> font = ReadLogFont(params, TQmFieldWidth::Word);
    AddObject(font ? TQmGdiObject(std::move(*font)) : TQmGdiObject(TQmPlaceholder{}));
}

void TQmWmfPlayer::CreatePalette(TQmByteReader& params) {
    // A palette is stored even from a short record; ReadLogPalette keeps whatever entries fitted.
    AddObject(ReadLogPalette(params));
}

void TQmWmfPlayer::CreateRegion(TQmByteReader& params) {
    // The object count is a 32-bit field, but some writers make it 16 bits; the region size that
    // follows it, which counts the whole object, tells the two layouts apart.
    const bool shortCount = params.U16At(6) == params.Size() && params.U16At(8) != params.Size();
    params.Skip(shortCount ? 8 : 10);
    const std::uint16_t scanCount = params.U16();
    params.Skip(2);  // largest scan
    const TQmBox bounds = ReadRect(params, TQmFieldWidth::Word);
    TQmRegion region;
    // Scans outside the bounding rectangle are not part of a well-formed region; keeping every
    // rectangle within it stops a malformed one from painting the whole picture.
    const auto add = [&](double left, double top, double right, double bottom) {
        const TQmBox clipped{std::max(left, bounds.left), std::max(top, bounds.top),
                             std::min(right, bounds.right), std::min(bottom, bounds.bottom)};
        // Empty or inverted results, such as a scan lying wholly outside the bounds, are left out.
        if (clipped.right > clipped.left && clipped.bottom > clipped.top) {
            region.fRects.push_back(clipped);
        }
    };
    // Each scan holds its coordinate count, top, bottom, the left-right pairs and the count again;
    // a scan needs at least 6 bytes to start.
    for (std::uint16_t scan = 0; scan < scanCount && params.Has(6); ++scan) {
        const std::uint16_t coordinates = params.U16();
        const double top = params.I16();
        const double bottom = params.I16();
        // Pairs are read while at least two coordinates remain, so a count of 4 gives two
        // rectangles and an odd count leaves its last coordinate unread.
        for (std::uint16_t i = 0; i + 1 < coordinates && params.Has(4); i += 2) {
            const double left = params.I16();
            const double right = params.I16();
            add(left, top, right, bottom);
        }
        params.Skip(2);  // the count again
    }
    // A region with no scans is taken as its whole bounding rectangle, provided the header fields
    // fitted.
    if (scanCount == 0 && params.Ok()) {
        add(bounds.left, bounds.top, bounds.right, bounds.bottom);
    }
    AddObject(region);
}

void TQmWmfPlayer::CreatePatternBrush(TQmByteReader& params) {
    // The 10-byte bitmap header is followed by 18 reserved bytes and then the bits.
    constexpr std::size_t HeaderBytes = 10;
    constexpr std::size_t BitsOffset = 28;
    std::shared_ptr<TQmDib> tile;
    // A record shorter than 28 bytes has no bits to read, and the null tile becomes the grey
    // fallback brush.
    if (params.Size() >= BitsOffset) {
        // Cutting out the reserved bytes lets the decoder see the bitmap header followed at once
        // by the bits.
        std::vector<std::uint8_t> joined(params.Data(), params.Data() + HeaderBytes);
        joined.insert(joined.end(), params.Data() + BitsOffset, params.Data() + params.Size());
        tile = DecodeBitmap16(TQmByteReader(joined.data(), joined.size()));
    }
    AddObject(PatternBrush(std::move(tile), true));
}

void TQmWmfPlayer::CreateDibPatternBrush(TQmByteReader& params) {
    const std::uint16_t style = params.U16();
    const std::uint16_t usage = params.U16();
    // target is the rest of the record after style and usage; any style other than BsPattern is
    // decoded as a packed DIB, with usage and the context's palette entries passed to the decoder.
    TQmByteReader target = params.Rest();
    // A device-dependent bitmap, when monochrome, is painted in the text colours.
    AddObject(style == BsPattern
                  ? PatternBrush(DecodeBitmap16(target), true)
                  : PatternBrush(DecodePackedDib(target, usage, fDc.PaletteEntries()), false));
}

// --- Drawing ----------------------------------------------------------------------------------

void TQmWmfPlayer::Polygon(TQmByteReader& params, bool closed) {
    // A zero or negative count, read as a signed 16-bit value, draws nothing.
    const std::int16_t count = params.I16();
    if (count <= 0) {
        return;
    }
    const std::vector<TQmPointD> points =
        ReadPoints(params, static_cast<std::size_t>(count), TQmFieldWidth::Word);
    // ReadPoints returns nothing for a record too short for all its points, so a truncated polygon
    // is skipped rather than drawn in part.
    if (points.empty()) {
        return;
    }
    if (closed) {
        fDc.Polygon(points);
    } else {
        fDc.Polyline(points);
    }
}

void TQmWmfPlayer::PolyPolygon(TQmByteReader& params) {
    const std::uint16_t polygonCount = params.U16();
    std::vector<std::size_t> counts;
    std::size_t total = 0;
    for (std::uint16_t i = 0; i < polygonCount; ++i) {
        counts.push_back(params.U16());
        total += counts.back();
    }
    // All counts come before any points; their sum is checked at 4 bytes a point, so a record too
    // short for every polygon draws none of them.
    if (!params.Ok() || !params.Has(total * 4)) {
        return;
    }
    std::vector<std::vector<TQmPointD>> polygons;
    for (std::size_t count : counts) {
        polygons.push_back(ReadPoints(params, count, TQmFieldWidth::Word));
    }
    fDc.PolyPolygon(polygons);
}

void TQmWmfPlayer::Arc(TQmByteReader& params, TQmArcKind kind) {
    // The record stores the end point, the start point and then the box, each reversed.
    const TQmPointD end = ReadReversedPoint(params);
    const TQmPointD start = ReadReversedPoint(params);
    const TQmBox box = ReadReversedBox(params);
    if (params.Ok()) {
        fDc.Arc(kind, box, start, end);
    }
}

void TQmWmfPlayer::TextOut(TQmByteReader& params) {
    // The string follows the length and is padded to a whole number of words; the reversed
    // reference point comes after it.
    const std::int16_t length = params.I16();
    if (length <= 0) {
        return;
    }
    const std::uint8_t* bytes = params.Bytes(static_cast<std::size_t>(length));
    // A length of 5 reads 5 bytes and skips 1, which keeps the point on a word boundary.
    params.Skip(length % 2);
    TQmTextOut text;
    text.fReference = ReadReversedPoint(params);
    // Either a null string pointer or a failed read ends the record without drawing.
    if (bytes == nullptr || !params.Ok()) {
        return;
    }
    text.fText = DecodeRecordText(fDc, bytes, static_cast<std::size_t>(length), false);
    DrawTextOut(fDc, text);
}

void TQmWmfPlayer::ExtTextOut(TQmByteReader& params) {
    TQmTextOut text;
    // Unlike TextOut, the point comes first here, followed by length, options and an optional
    // rectangle in plain left, top, right, bottom order.
    text.fReference = ReadReversedPoint(params);
    const std::int16_t length = params.I16();
    text.fOptions = params.U16();
    // The rectangle is present only when the opaque or clipped option is set; without either, the
    // string starts right after the options.
    if (text.fOptions & (EtoOpaque | EtoClipped)) {
        text.fRect = ReadRect(params, TQmFieldWidth::Word);
        text.fHasRect = true;
    }
    // A negative length ends the record, while a length of 0 goes on to the string read.
    if (!params.Ok() || length < 0) {
        return;
    }
    const std::uint8_t* bytes = params.Bytes(static_cast<std::size_t>(length));
    if (bytes == nullptr) {
        return;
    }
    params.Skip(length % 2);
    text.fText = DecodeRecordText(fDc, bytes, static_cast<std::size_t>(length), false);
    // Spacing is optional; it is one value per byte of the string.
    if (params.Has(static_cast<std::size_t>(length) * 2) &&
        text.fText.size() == static_cast<std::size_t>(length)) {
        // Spacing is taken only when each byte became one character, so the values line up with
        // the text; in a multibyte code page the decoded text is shorter and the spacing is
        // ignored.
        for (std::int16_t i = 0; i < length; ++i) {
            text.fDx.push_back(params.I16());
        }
    }
    DrawTextOut(fDc, text);
}

void TQmWmfPlayer::BitBlt(TQmByteReader& params, std::uint16_t function,
                          std::uint32_t recordWords) {
    // The two stretch forms carry an explicit source size; the plain forms copy at the
    // destination's size.
    const bool stretch = function == WmfStretchBlt || function == WmfDibStretchBlt;
    const std::uint32_t rop = params.U32();
    double sourceHeight = 0;
    double sourceWidth = 0;
    if (stretch) {
        sourceHeight = params.I16();
        sourceWidth = params.I16();
    }
    const TQmPointD source = ReadReversedPoint(params);
    // The bitmap-less form holds an extra word between the source point and the destination size,
    // skipped here.
    const bool noBitmap = HasNoBitmap(function, recordWords);
    if (noBitmap) {
        params.Skip(2);
    }
    const double height = params.I16();
    const double width = params.I16();
    const TQmPointD dest = ReadReversedPoint(params);
    if (!params.Ok()) {
        return;
    }
    const TQmBox destBox{dest.x, dest.y, dest.x + width, dest.y + height};
    // With no bitmap, the record is a fill of the destination with the raster operation.
    if (noBitmap) {
        fDc.PatBlt(destBox, rop);
        return;
    }
    if (!stretch) {
        sourceWidth = width;
        sourceHeight = height;
    }
    TQmByteReader bitmap = params.Rest();
    std::shared_ptr<TQmDib> dib;
    // BitBlt and StretchBlt embed a 16-bit bitmap, whose monochrome form takes the current text
    // and background colours; the DIB forms decode as packed DIBs with RGB colours and no palette.
    if (function == WmfBitBlt || function == WmfStretchBlt) {
        dib = DecodeBitmap16(bitmap);
        if (dib && dib->IsMonochrome()) {
            dib = dib->Recoloured(fDc.State().fTextColor, fDc.State().fBkColor);
        }
    } else {
        dib = DecodePackedDib(bitmap, qmduRgbColors, nullptr);
    }
    // A bitmap that cannot be decoded leaves the record undrawn.
    if (dib) {
        fDc.StretchBlt(*dib, {source.x, source.y, source.x + sourceWidth, source.y + sourceHeight},
                       destBox, rop);
    }
}

void TQmWmfPlayer::StretchDib(TQmByteReader& params) {
    const std::uint32_t rop = params.U32();
    const std::uint16_t usage = params.U16();
    // Source then destination, each stored as height, width, y, x.
    const TQmBox source = ReadReversedSizedBox(params);
    const TQmBox dest = ReadReversedSizedBox(params);
    if (!params.Ok()) {
        return;
    }
    // The usage field and the context's palette entries go to the decoder together.
    if (std::shared_ptr<TQmDib> dib = DecodePackedDib(params.Rest(), usage, fDc.PaletteEntries())) {
        fDc.StretchDiBits(*dib, source, dest, rop);
    }
}

void TQmWmfPlayer::SetDibToDevice(TQmByteReader& params) {
    const std::uint16_t usage = params.U16();
    params.Skip(4);  // scan count, start scan: the records we meet hold the whole bitmap
    const TQmPointD source = ReadReversedPoint(params);
    const TQmBox dest = ReadReversedSizedBox(params);
    if (!params.Ok()) {
        return;
    }
    if (std::shared_ptr<TQmDib> dib = DecodePackedDib(params.Rest(), usage, fDc.PaletteEntries())) {
        // Pixel for pixel: the source is as large as the destination.
        const TQmBox sourceRect{source.x, source.y, source.x + (dest.right - dest.left),
                                source.y + (dest.bottom - dest.top)};
        // Always drawn with RopSrcCopy; this record's parser reads no raster operation.
        fDc.StretchDiBits(*dib, sourceRect, dest, RopSrcCopy);
    }
}

void TQmWmfPlayer::DrawRegion(TQmByteReader& params, std::uint16_t function) {
    // The region handle comes first in every form; fill and frame then name a brush handle, and
    // frame adds the frame's height and width.
    const std::uint16_t regionIndex = params.U16();
    const auto* region = std::get_if<TQmRegion>(Object(regionIndex));
    if (region == nullptr || !params.Ok()) {
        return;
    }
    switch (function) {
        case WmfPaintRegion:
            // Painting uses the brush currently selected, not one named by the record.
            fDc.FillRegion(*region, fDc.State().fBrush);
            break;
        case WmfInvertRegion:
            fDc.InvertRegion(*region);
            break;
        case WmfFillRegion:
        case WmfFrameRegion: {
            const auto* brush = std::get_if<TQmBrush>(Object(params.U16()));
            // A missing handle, or one that holds no brush, draws nothing.
            if (brush == nullptr) {
                return;
            }
            if (function == WmfFillRegion) {
                fDc.FillRegion(*region, *brush);
                return;
            }
            // Height is stored before width, in the same reversed order as the other fields.
            const double height = params.I16();
            const double width = params.I16();
            if (params.Ok()) {
                fDc.FrameRegion(*region, *brush, width, height);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace quillmere::metafile
