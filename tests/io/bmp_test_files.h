#pragma once

#include <cstdint>
#include <vector>

#include "image/color.h"
#include "io/byte_order.h"

namespace quillmere::testing {

/// A BMP file put together byte by byte, for cases no ready-made file shows so plainly.
struct TBmpSpec {
    std::uint32_t HeaderSize = 40;
    std::int32_t Width = 1;
    std::int32_t Height = 1;
    std::uint16_t BitCount = 24;
    std::uint32_t Compression = 0;
    std::uint32_t ColorsUsed = 0;
    std::int32_t PixelsPerMeter = 2835;
    /// Palette entries (blue, green, red), written with 4 bytes each.
    std::vector<TRGB> Palette;
    /// Masks written after a 40-byte header, or inside a larger one at offset 40.
    std::vector<std::uint32_t> Masks;
    /// The pixel data exactly as it stands in the file.
    std::vector<std::uint8_t> Pixels;
};

inline std::vector<std::uint8_t> BuildBmp(const TBmpSpec& spec) {
    std::vector<std::uint8_t> info(spec.HeaderSize, 0);
    PutLE32(info.data(), spec.HeaderSize);
    PutLE32(info.data() + 4, static_cast<std::uint32_t>(spec.Width));
    PutLE32(info.data() + 8, static_cast<std::uint32_t>(spec.Height));
    PutLE16(info.data() + 12, 1);
    PutLE16(info.data() + 14, spec.BitCount);
    PutLE32(info.data() + 16, spec.Compression);
    PutLE32(info.data() + 20, static_cast<std::uint32_t>(spec.Pixels.size()));
    PutLE32(info.data() + 24, static_cast<std::uint32_t>(spec.PixelsPerMeter));
    PutLE32(info.data() + 28, static_cast<std::uint32_t>(spec.PixelsPerMeter));
    PutLE32(info.data() + 32, spec.ColorsUsed);
    std::vector<std::uint8_t> extra;
    for (std::size_t i = 0; i < spec.Masks.size(); ++i) {
        if (spec.HeaderSize > 40) {
            PutLE32(info.data() + 40 + 4 * i, spec.Masks[i]);
        } else {
            extra.resize(extra.size() + 4);
            PutLE32(extra.data() + extra.size() - 4, spec.Masks[i]);
        }
    }
    for (const TRGB& entry : spec.Palette) {
        extra.insert(extra.end(), {entry.b, entry.g, entry.r, 0});
    }
    const auto offset = static_cast<std::uint32_t>(14 + info.size() + extra.size());
    std::vector<std::uint8_t> file(14, 0);
    file[0] = 'B';
    file[1] = 'M';
    PutLE32(file.data() + 2, offset + static_cast<std::uint32_t>(spec.Pixels.size()));
    PutLE32(file.data() + 10, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), extra.begin(), extra.end());
    file.insert(file.end(), spec.Pixels.begin(), spec.Pixels.end());
    return file;
}

}  // namespace quillmere::testing
