#pragma once

#include <cstdint>
#include <span>

#include "io/codecs/byte_buffer.h"

namespace quillmere {

/// The ASCII85 text of one block, as PostScript's ASCII85Decode filter reads it: every 4 bytes
/// become 5 characters from "!" to "u" (a last group of n bytes gives n + 1 characters); a
/// carriage return and line feed follow as soon as more than 74 characters stand on a line, so
/// lines hold 75; the block ends with "~>", carriage return and line feed.
void Ascii85Encode(std::span<const std::uint8_t> data, TQmByteSink& sink);

}  // namespace quillmere
