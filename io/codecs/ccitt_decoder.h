#pragma once

#include <cstdint>
#include <span>

#include "io/codecs/byte_buffer.h"
#include "io/codecs/ccitt_params.h"

namespace quillmere {

/// Decodes `rows` fax-coded rows of params.Columns pixels from `data` into `target`, which holds
/// rows x CcittRowBytes(Columns) bytes, packed most significant bit first, bit 1 black. It is
/// lenient where real files differ: end-of-line codes (with any fill before them) are accepted
/// before every Group 3 row whether or not EndOfLine is set, and are not required where it is
/// set: a row without one is read by its runs until it holds Columns pixels, starting on the
/// next byte boundary when EncodedByteAlign is set. Complete when every row was
/// decoded; ShortData when the data or an end-of-block code came first; Invalid for a code the
/// format does not allow, a run past the row's end, or a target too small (nothing decoded).
/// Rows not decoded are white (0).
TQmDecodeResult CcittDecode(const TQmCcittParams& params, std::span<const std::uint8_t> data,
                            std::int32_t rows, std::span<std::uint8_t> target);

}  // namespace quillmere
