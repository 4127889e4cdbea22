/*
 * Reads the fixed-layout fields that Windows and enhanced metafile records share from a
 * TQmByteReader. TQmFieldWidth picks 16- or 32-bit integers, so one set of readers serves both
 * formats. Points and rectangles widen their integers to doubles, and logical pens, brushes, fonts
 * and palettes are built from consecutive fields in record order, each read moving the reader on.
 * Colours go through the device context so they resolve against its current state. Most readers
 * read their fields unconditionally, and callers test reader.Ok() afterwards to learn whether the
 * record was long enough.
 */
#include "io/metafile/record_fields.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "io/metafile/text_encoding.h"

namespace quillmere::metafile {
namespace {

// Face names hold at most 32 characters in both formats: 32 bytes in Windows metafiles, 32 UTF-16
// units in enhanced ones.
constexpr std::size_t FaceNameLength = 32;

/// Characters up to the first null, at most `count`.
std::string Latin1FaceName(TQmByteReader& reader) {
    // Clamping to the remaining bytes lets a record that ends inside the name still yield its
    // leading characters; all `count` bytes are consumed whether or not a null comes early.
    const std::size_t count = std::min(reader.Remaining(), FaceNameLength);
    const std::uint8_t* bytes = reader.Bytes(count);
    std::string name;
    for (std::size_t i = 0; i < count && bytes[i] != 0; ++i) {
        // Each byte is taken as the code point of the same value, so a byte of 0xE9 becomes the
        // two UTF-8 bytes 0xC3 0xA9.
        AppendUtf8(name, bytes[i]);
    }
    return name;
}

std::string Utf16FaceName(TQmByteReader& reader) {
    std::string name;
    // Stops at 32 units, at a null unit, or when fewer than two bytes remain; unlike the 8-bit
    // reader it consumes nothing after the null.
    for (std::size_t i = 0; i < FaceNameLength && reader.Has(2); ++i) {
        const std::uint16_t c = reader.U16();
        if (c == 0) {
            break;
        }
        AppendUtf8(name, c);
    }
    return name;
}

}  // namespace

std::int32_t ReadInt(TQmByteReader& reader, TQmFieldWidth width) {
    return width == TQmFieldWidth::Word ? reader.I16() : reader.I32();
}

std::uint32_t ReadUnsigned(TQmByteReader& reader, TQmFieldWidth width) {
    return width == TQmFieldWidth::Word ? reader.U16() : reader.U32();
}

TQmPointD ReadPoint(TQmByteReader& reader, TQmFieldWidth width) {
    const double x = ReadInt(reader, width);
    const double y = ReadInt(reader, width);
    return {x, y};
}

TQmBox ReadRect(TQmByteReader& reader, TQmFieldWidth width) {
    const double left = ReadInt(reader, width);
    const double top = ReadInt(reader, width);
    const double right = ReadInt(reader, width);
    const double bottom = ReadInt(reader, width);
    return {left, top, right, bottom};
}

std::vector<TQmPointD> ReadPoints(TQmByteReader& reader, std::size_t count, TQmFieldWidth width) {
    std::vector<TQmPointD> points;
    // The whole run is checked up front, so a short record yields an empty vector rather than a
    // partial one: 3 word-wide points need 3 × 2 × 2 = 12 bytes.
    if (!reader.Has(count * 2 * FieldBytes(width))) {
        return points;
    }
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        points.push_back(ReadPoint(reader, width));
    }
    return points;
}

TQmPen ReadLogPen(TQmByteReader& reader, TQmFieldWidth width, const TQmDeviceContext& dc) {
    TQmPen pen;
    pen.fStyle = ReadUnsigned(reader, width);
    const double penWidth = ReadInt(reader, width);
    reader.Skip(FieldBytes(width));  // the y of the width point
    pen.fColor = dc.ResolveColor(reader.U32());
    pen.fWidth = std::abs(penWidth);
    // A width of 0 marks a cosmetic pen; a negative width such as -3 becomes 3 and is not
    // cosmetic.
    pen.fCosmetic = penWidth == 0;
    return pen;
}

TQmBrush ReadLogBrush(TQmByteReader& reader, TQmFieldWidth width, const TQmDeviceContext& dc) {
    const std::uint32_t style = ReadUnsigned(reader, width);
    TQmBrush brush;
    brush.fColor = dc.ResolveColor(reader.U32());
    brush.fHatch = static_cast<std::int32_t>(ReadUnsigned(reader, width));
    // Any style other than null or hatched, pattern styles included, is read as a solid brush.
    brush.fStyle = style == BsNull      ? TQmBrushStyle::Null
                   : style == BsHatched ? TQmBrushStyle::Hatched
                                        : TQmBrushStyle::Solid;
    return brush;
}

std::optional<TQmFont> ReadLogFont(TQmByteReader& reader, TQmFieldWidth width) {
    TQmFont font;
    font.fHeight = ReadInt(reader, width);
    font.fWidth = ReadInt(reader, width);
    font.fEscapement = ReadInt(reader, width);
    reader.Skip(FieldBytes(width));  // orientation
    font.fWeight = ReadInt(reader, width);
    font.fItalic = reader.U8() != 0;
    font.fUnderline = reader.U8() != 0;
    font.fStrikeOut = reader.U8() != 0;
    font.fCharSet = reader.U8();
    reader.Skip(4);  // precisions, quality, pitch and family
    // Checking here means the face name is read only when every fixed field fitted.
    if (!reader.Ok()) {
        return std::nullopt;
    }
    // Word width selects the 8-bit name of Windows metafiles, long width the UTF-16 name of
    // enhanced ones.
    font.fFaceName = width == TQmFieldWidth::Word ? Latin1FaceName(reader) : Utf16FaceName(reader);
    return font;
}

TQmPalette ReadLogPalette(TQmByteReader& reader) {
    reader.Skip(2);  // version, or start index
    const std::uint16_t count = reader.U16();
    TQmPalette palette;
    // Stops early when fewer than four bytes remain, so a short record gives a palette with fewer
    // entries than its count.
    for (std::uint16_t i = 0; i < count && reader.Has(4); ++i) {
        const std::uint8_t* entry = reader.Bytes(4);
        // The fourth byte of each entry is read past but not used.
        palette.fEntries.push_back(RGBToColor(entry[0], entry[1], entry[2]));
    }
    return palette;
}

const TQmSettingRecord* FindSettingRecord(std::span<const TQmSettingRecord> records,
                                          std::uint32_t type) {
    const auto found = std::find_if(records.begin(), records.end(),
                                    [type](const TQmSettingRecord& r) { return r.fType == type; });
    // Linear search; with duplicate types the first entry wins.
    return found != records.end() ? &*found : nullptr;
}

TQmBrush PatternBrush(std::shared_ptr<TQmDib> tile, bool usesTextColors) {
    TQmBrush brush;
    brush.fStyle = TQmBrushStyle::Pattern;
    brush.fUsesTextColors = usesTextColors;
    brush.fPattern = std::move(tile);
    // Tested on the member after the move; a null tile turns the brush into a solid one whose
    // pattern stays null.
    if (!brush.fPattern) {
        brush.fStyle = TQmBrushStyle::Solid;
        brush.fColor = 0x808080;
    }
    return brush;
}

}  // namespace quillmere::metafile
