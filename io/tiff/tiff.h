#pragma once

#include <cstdint>
#include <span>

#include "image/bitmap.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"

namespace quillmere {

/// Decodes page TIFF_ImageIndex (or its sub-IFD TIFF_SubIndex) of the TIFF or BigTIFF at the
/// stream's position into `bitmap` and fills `params`. Answers the number of pages. Damaged or
/// hostile files (offsets past the end, directory loops, sizes the data cannot fill) set
/// progress.Aborting; nothing outside the data is read.
std::int32_t ReadTIFFStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                            const TProgressRec& progress);

/// Encodes `bitmap` as a little-endian classic TIFF at the stream's position. The layout
/// (photometric interpretation, samples, bits, compression) is settled from `params`, which
/// receive the values written.
void WriteTIFFStream(TQmStream& stream, const TQmBitmap& bitmap, TQmIOParams& params,
                     const TProgressRec& progress);

/// Whether WriteTIFFStream would store `bitmap` with these parameters as one bit per pixel, the
/// only layout the fax codings (G3, G4) apply to; other layouts asking for them are stored
/// uncompressed.
bool TIFFWritesBilevel(const TQmBitmap& bitmap, const TQmIOParams& params);

/// Encodes the pages, each as its own parameters say, as one little-endian classic TIFF of
/// that many pages in that order. Every page must have parameters.
void WriteTIFFPages(TQmStream& stream, std::span<TQmBitmap* const> pages,
                    const TProgressRec& progress);

}  // namespace quillmere
