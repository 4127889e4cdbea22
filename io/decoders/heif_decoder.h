#pragma once

#include <cstddef>
#include <cstdint>

#include "io/decoders/decoded_image.h"

namespace quillmere {

/// Whether the data is a HEIF or AVIF file that libheif can read.
bool IsHeif(const std::uint8_t* data, std::size_t size);

/// Decodes top-level image `imageIndex` of a HEIF or AVIF file into `out` (qm24RGB, with an
/// alpha channel when the image has one), turned and mirrored as the file's transforms say.
/// False for data libheif cannot decode.
bool DecodeHeif(const std::uint8_t* data, std::size_t size, std::int32_t imageIndex,
                const TQmDecodeProgress& progress, TQmBitmap& out, TQmDecodedImageInfo& info);

}  // namespace quillmere
