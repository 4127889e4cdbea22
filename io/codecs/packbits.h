#pragma once

#include <cstdint>
#include <span>

#include "io/codecs/byte_buffer.h"

namespace quillmere {

/// TIFF's PackBits for one row: runs of 2 to 128 equal bytes as (-(n - 1), byte), the other
/// bytes as literal runs of up to 128 written as (n - 1, bytes).
void PackBitsEncodeTiff(std::span<const std::uint8_t> row, TQmByteSink& sink);

/// PSD's PackBits for one row: runs of 4 to 128 equal bytes as (1 - n, byte); runs of 2 or 3
/// stay inside literal runs, which hold up to 128 bytes.
void PackBitsEncodePsd(std::span<const std::uint8_t> row, TQmByteSink& sink);

/// The RunLengthDecode coding of PDF and PostScript for one block: TIFF's rule (a run of n is
/// the byte 257 - n), ended by the end-of-data byte 128.
void RunLengthEncode(std::span<const std::uint8_t> data, TQmByteSink& sink);

/// Decodes PackBits of either rule into `target` (the header -128 is skipped). Complete when the
/// target is full; ShortData when the source ends first, the rest of the target being 0. Runs
/// that would pass the end of the target are cut; nothing is read past the source.
TQmDecodeResult PackBitsDecode(std::span<const std::uint8_t> source,
                               std::span<std::uint8_t> target);

}  // namespace quillmere
