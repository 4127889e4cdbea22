#pragma once

#include <cstdint>
#include <span>

#include "io/codecs/byte_buffer.h"

namespace quillmere {

/// The GIF writer's exchangeable LZW encoder: codes `height` rows of `width` palette indices of
/// `bitsPerPixel` bits (1 to 8) and appends the code size byte, the data sub-blocks and the
/// terminating zero block. False, with nothing written, for sizes that do not fit the indices.
using TQmGIFLZWCompFunc = bool (*)(TQmByteSink& sink, std::int32_t height, std::int32_t width,
                                   std::int32_t bitsPerPixel, std::span<const std::uint8_t> indices,
                                   bool interlaced);

/// The GIF reader's exchangeable LZW decoder: reads the code size byte and the data sub-blocks
/// of one image from `source` and fills the first width x height bytes of `target`, `width`
/// bytes a row. When the code size (1 to 11 are valid) or a code is invalid the source is put
/// back where it was (Consumed 0).
using TQmGIFLZWDecompFunc = TQmDecodeResult (*)(TQmByteSource& source, std::int32_t height,
                                                std::int32_t width, std::span<std::uint8_t> target,
                                                bool interlaced);

/// The default encoder. Codes widen from code size + 1 to 12 bits, least significant bit first;
/// the string table is the 5003-slot hash, and a full table is cleared with a clear code. Bytes
/// go out in sub-blocks of at most 254. Index bits above the code size are ignored.
bool GifLzwEncode(TQmByteSink& sink, std::int32_t height, std::int32_t width,
                  std::int32_t bitsPerPixel, std::span<const std::uint8_t> indices,
                  bool interlaced);

/// The default decoder. It gathers the sub-blocks up to the zero block, then decodes: clear
/// codes reset the table, the end code stops, the table stops growing at 4096 codes, and a code
/// beyond the next free one is invalid. Complete when every pixel was decoded; ShortData when
/// the end code or the data came first (the pixels not covered are 0). A target smaller than
/// width x height is invalid.
TQmDecodeResult GifLzwDecode(TQmByteSource& source, std::int32_t height, std::int32_t width,
                             std::span<std::uint8_t> target, bool interlaced);

/// The image row that row `index` of an interlaced GIF holds: the passes take every 8th row
/// from 0, every 8th from 4, every 4th from 2 and every 2nd from 1.
std::int32_t GifInterlacedRow(std::int32_t index, std::int32_t height);

}  // namespace quillmere
