#pragma once

#include "image/bitmap.h"
#include "io/io_params.h"
#include "io/stream.h"

namespace quillmere {

/// Encodes `bitmap` as an AVIF file (AV1 in a HEIF container, through libheif's AV1 encoder) at
/// the stream's position: at params.AVIF_Quality (0 ... 100) and params.AVIF_Speed (0 slowest
/// and smallest ... 9 fastest); an alpha channel is kept. The ICC profile of the params and
/// their EXIF fields go into the file. Raises EQmError when there is no AV1 encoder or it
/// fails; a short write raises as a failed write.
void WriteAVIFStream(TQmStream& stream, const TQmBitmap& bitmap, const TQmIOParams& params);

}  // namespace quillmere
