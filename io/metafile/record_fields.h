#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "io/byte_reader.h"
#include "io/metafile/dc_state.h"
#include "io/metafile/device_context.h"
#include "io/metafile/dib.h"
#include "io/metafile/gdi_path.h"

namespace quillmere::metafile {

/// The width of a record's integer fields. Both metafile formats lay out points, rectangles and
/// logical objects alike; Windows metafiles store their integers in 16 bits, enhanced metafiles
/// in 32.
enum class TQmFieldWidth { Word, Long };

constexpr std::size_t FieldBytes(TQmFieldWidth width) {
    return width == TQmFieldWidth::Word ? 2 : 4;
}

std::int32_t ReadInt(TQmByteReader& reader, TQmFieldWidth width);
std::uint32_t ReadUnsigned(TQmByteReader& reader, TQmFieldWidth width);

/// x, then y.
TQmPointD ReadPoint(TQmByteReader& reader, TQmFieldWidth width);
/// Left, top, right, bottom.
TQmBox ReadRect(TQmByteReader& reader, TQmFieldWidth width);
/// `count` points; none at all when the record is too short to hold them.
std::vector<TQmPointD> ReadPoints(TQmByteReader& reader, std::size_t count, TQmFieldWidth width);

/// A logical pen: style, width (the x of a point; 0 is one pixel whatever the mapping) and
/// colour, which resolves through the context's palette.
TQmPen ReadLogPen(TQmByteReader& reader, TQmFieldWidth width, const TQmDeviceContext& dc);
/// A logical brush: style, colour and hatch.
TQmBrush ReadLogBrush(TQmByteReader& reader, TQmFieldWidth width, const TQmDeviceContext& dc);
/// A logical font with its face name (8-bit characters in Windows metafiles, UTF-16 in enhanced
/// ones); nothing when the record stops before the name.
std::optional<TQmFont> ReadLogFont(TQmByteReader& reader, TQmFieldWidth width);
/// A logical palette: version or start, entry count, entries.
TQmPalette ReadLogPalette(TQmByteReader& reader);

/// A record that sets one value of the drawing state from a single field.
struct TQmSettingRecord {
    std::uint32_t fType;
    TQmDcSetting fSetting;
    TQmFieldWidth fWidth;
};

/// The entry for a record type; null for a type that is no setting record.
const TQmSettingRecord* FindSettingRecord(std::span<const TQmSettingRecord> records,
                                          std::uint32_t type);

/// The brush of a pattern record: the tile, or a grey brush in place of one that could not be
/// read, so that shapes still show.
TQmBrush PatternBrush(std::shared_ptr<TQmDib> tile, bool usesTextColors);

}  // namespace quillmere::metafile
