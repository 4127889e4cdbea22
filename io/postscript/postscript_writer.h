#pragma once

#include "image/bitmap.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"

namespace quillmere {

/// Writes a one-page Level 2 PostScript document that prints the bitmap from the page's top-left
/// corner, fitted into PS_PaperWidth x PS_PaperHeight points (the image's size when either is
/// below 1). The data is run-length, fax or JPEG coded as PS_Compression and the pixel format
/// say, always wrapped in ASCII85 so the file is 7-bit clean. An image of another format than
/// qm24RGB or qm1g is converted to qm24RGB first, in place; an alpha channel is composited on
/// white for the file only. Failure sets progress.Aborting.
void WritePSStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                   const TProgressRec& progress);

}  // namespace quillmere
