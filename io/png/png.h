#pragma once

#include <optional>

#include "image/bitmap.h"
#include "io/image_shape.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"

namespace quillmere {

/// Decodes the PNG at the stream's position into `bitmap` (qm24RGB, or qm1g for 1-bit grey; with
/// NativePixelFormat also qm8g, qm16g and qm8p) and fills `params`. Transparency becomes an
/// alpha channel. "Extra compressed data" after the image counts as success; any other damage
/// sets progress.Aborting, with the rows read until then kept.
void ReadPNGStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                   const TProgressRec& progress);

/// Reads the headers as ReadPNGStream does, filling `params` alike, and answers what the read
/// would make without decoding any pixel; nothing when the headers cannot be read.
std::optional<TImageShape> ProbePNGStream(TQmStream& stream, TQmIOParams& params);

/// Encodes `bitmap` as PNG at the stream's position: palette, grey or true colour as
/// BitsPerSample and SamplesPerPixel say (BitsPerSample is normalised in `params`), with the
/// alpha channel as a tRNS entry or an alpha sample, pHYs, bKGD and text chunks. A short write
/// sets progress.Aborting; a library error raises EQmError "Error on creating PNG".
void WritePNGStream(TQmStream& stream, const TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress);

}  // namespace quillmere
