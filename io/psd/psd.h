#pragma once

#include "image/bitmap.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"

namespace quillmere {

/// Decodes the PSD (or large-document PSB) file that starts at the stream's position into
/// `bitmap`: its merged image, or its layers flattened when it has no merged image or
/// PSD_LoadLayers asks for them. Fills `params` with the size, depth, resolution and the
/// metadata of the image resources. A refused header, an unsupported mode or data that does not
/// hold the image set progress.Aborting.
void ReadPSDStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                   const TProgressRec& progress);

/// Encodes `bitmap` as a PSD file without layers (version 2 with PSD_LargeDocumentFormat or when
/// the image is larger than version 1 allows): the image resources, then the merged image in
/// PackBits rows. An alpha channel is composited on white for the file only. qmnull and qm32f
/// images cannot be written: progress.Aborting is set.
void WritePSDStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress);

}  // namespace quillmere
