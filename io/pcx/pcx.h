#pragma once

#include "image/bitmap.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"

namespace quillmere {

/// Decodes the PCX file that starts at the stream's position into `bitmap` (qm1g for one plane
/// of one bit, qm24RGB otherwise) and fills `params`: size, depth, palette, resolution, version.
/// A header the reader refuses, a layout it does not decode or data that ends before the last
/// row set progress.Aborting.
void ReadPCXStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                   const TProgressRec& progress);

/// Encodes `bitmap` as PCX at the stream's position, in the layout BitsPerSample x
/// SamplesPerPixel chooses: 1 bit, 4 or 8 bits through a chosen palette, or 24 bits in three
/// planes. An image of another format than qm24RGB or qm1g is converted to qm24RGB first, in
/// place; an alpha channel is composited on white for the file only. Failure sets
/// progress.Aborting.
void WritePCXStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress);

}  // namespace quillmere
