#pragma once

#include <cstdint>

#include "image/bitmap.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"

namespace quillmere {

/// Decodes image GIF_ImageIndex of the GIF at the stream's position into `bitmap` and fills
/// `params`. A file of several images is composited onto its logical screen (unless GIF_RAWLoad)
/// with the disposal of each image. Answers the number of images in the file; a file that is no
/// GIF, an image that is missing, damaged beyond its first code or too large for its data sets
/// progress.Aborting.
std::int32_t ReadGIFStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                           const TProgressRec& progress);

/// Encodes `bitmap` as a single-image GIF at the stream's position, its colour table of
/// 2^BitsPerSample entries (BitsPerSample is limited to 8 in `params`) built by the quantiser.
/// An alpha channel takes the last table entry as the transparent index. A missing LZW encoder
/// or a short write sets progress.Aborting.
void WriteGIFStream(TQmStream& stream, const TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress);

}  // namespace quillmere
