#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "image/bitmap.h"
#include "io/image_shape.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"

namespace quillmere {

/// Compression values of the information header.
inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr std::uint32_t BI_RLE8 = 1;
inline constexpr std::uint32_t BI_RLE4 = 2;
inline constexpr std::uint32_t BI_BITFIELDS = 3;

/// Decodes one BMP from the stream's position into `bitmap` and fills `params`. `dataLength` is
/// the number of bytes of BMP data, 0 or less when unknown. With `ignoreAlpha` 32-bit images load
/// opaque; otherwise `alphaMask` receives an 8-bit mask when the alpha bytes are mixed.
/// `noFileHeader` says the stream starts at the information header (icon images). Failure sets
/// progress.Aborting.
void ReadBMPData(TQmStream& stream, TQmBitmap& bitmap, std::int64_t dataLength, bool ignoreAlpha,
                 std::unique_ptr<TQmBitmap>& alphaMask, bool noFileHeader,
                 const TProgressRec& progress, TQmIOParams& params);

/// Reads the headers of a BMP file as ReadBMPData does, filling `params` alike, and answers
/// what the read would make without decoding any pixel; nothing when the headers cannot be
/// read or only the pixels can tell (whether mixed alpha bytes make an alpha channel).
std::optional<TImageShape> ProbeBMPData(TQmStream& stream, bool ignoreAlpha, TQmIOParams& params);

/// Encodes `bitmap` as BMP at the stream's position, steered by `params` (bit depth, header
/// variant, run-length encoding, resolution); replaces params.ColorMap with the palette written.
/// `keepAlpha` writes the alpha channel into 32-bit pixels instead of merging it onto white.
/// Failure sets progress.Aborting.
void WriteBMPData(TQmStream& stream, const TQmBitmap& bitmap, TQmIOParams& params, bool keepAlpha,
                  const TProgressRec& progress);

}  // namespace quillmere
