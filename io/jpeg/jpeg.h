#pragma once

#include <optional>

#include "image/bitmap.h"
#include "io/image_shape.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"

namespace quillmere {

/// Decodes the JPEG that starts within the first 150 bytes from the stream's position into
/// `bitmap`, and fills `params`: size, colour space, density, the kept segments and the metadata
/// (EXIF, IPTC, XMP, colour profile). With JPEG_EnableAdjustOrientation the image is turned
/// upright and EXIF_Orientation becomes 1. Failure, including data that ends before the last
/// row, sets progress.Aborting; the rows decoded until then stay in the bitmap.
void ReadJPEGStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress);

/// Reads the headers as ReadJPEGStream does, filling `params` alike, and answers what the read
/// would make without decoding any pixel; nothing when the headers cannot be read.
std::optional<TImageShape> ProbeJPEGStream(TQmStream& stream, TQmIOParams& params);

/// Encodes `bitmap` as JPEG at the stream's position as `params` say (colour space, quality,
/// sampling, density, progressive, the segments and metadata to carry). An image of another
/// format than qm24RGB or qm1g is converted to qm24RGB first, in place; an alpha channel is
/// composited on white for the file only. Failure sets progress.Aborting.
void WriteJPEGStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                     const TProgressRec& progress);

}  // namespace quillmere
