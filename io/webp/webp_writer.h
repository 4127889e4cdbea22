#pragma once

#include "image/bitmap.h"
#include "io/io_params.h"
#include "io/stream.h"

namespace quillmere {

/// The largest width and height a WebP image can have.
inline constexpr std::int32_t WebPMaxDimension = 16383;

/// Encodes `bitmap` as a WebP file at the stream's position: lossy at params.WebP_Quality, or
/// lossless when params.WebP_Lossless; an alpha channel is kept. The ICC profile of the params
/// and their EXIF fields go into the file's ICCP and EXIF chunks. Raises EQmError for an image
/// larger than WebP allows or when the encoder fails; a short write raises as a failed write.
/// A set params.CancelRequest stops the encoder, and nothing is written.
void WriteWebPStream(TQmStream& stream, const TQmBitmap& bitmap, const TQmIOParams& params);

}  // namespace quillmere
