#pragma once

#include <cstddef>
#include <cstdint>

#include "io/decoders/decoded_image.h"

namespace quillmere {

/// Whether the data starts like a WebP file ("RIFF", size, "WEBP").
bool IsWebP(const std::uint8_t* data, std::size_t size);

/// Decodes a lossy, lossless or animated WebP file into `out` (qm24RGB, with an alpha channel
/// when the file has alpha); of an animation, frame `frameIndex` as it shows on the canvas, with
/// the frame count in `info`. False, with `out` unspecified, for data libwebp refuses.
bool DecodeWebP(const std::uint8_t* data, std::size_t size, std::int32_t frameIndex,
                const TQmDecodeProgress& progress, TQmBitmap& out, TQmDecodedImageInfo& info);

}  // namespace quillmere
