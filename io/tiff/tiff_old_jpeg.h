#pragma once

#include <cstdint>
#include <atomic>
#include <vector>

#include "image/bitmap.h"
#include "io/stream.h"
#include "io/tiff/tiff_ifd.h"
#include "io/tiff/tiff_ycbcr.h"

namespace quillmere {

/// What decoding an old-style JPEG page (compression 6) needs beyond its JPEG tags: the image,
/// where its strips or tiles lie, and what its samples mean.
struct TQmOldJPEGPage {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    bool Tiled = false;
    std::uint32_t ChunkWidth = 0;
    std::uint32_t ChunkHeight = 0;
    std::vector<std::int64_t> Offsets;
    std::vector<std::int64_t> Counts;
    std::int32_t Samples = 3;
    std::int32_t Photometric = 6;
    TQmYCbCrParams YCbCr;
};

/// Decodes an old-style JPEG page into a qm24RGB bitmap. When the JPEGInterchangeFormat data
/// holds a whole image, that is decoded. Otherwise a JPEG stream is put together: the header from
/// the interchange data or, without it, from the table tags (JPEGProc, JPEGRestartInterval,
/// JPEGQTables, JPEGDCTables, JPEGACTables and the subsampling); then the strips as one scan,
/// restart markers between them, or each tile as a scan of its own. The components are converted
/// as the photometric interpretation says (YCbCr with the page's coefficients and reference
/// black and white). False when no stream can be built from the tags and data or none decodes.
/// `cancelRequest` (may be null) stops the decoding from another thread; the page then fails.
bool DecodeOldJPEGPage(TQmStream& stream, std::int64_t base, TQmTIFFIFDReader& ifd,
                       const TQmOldJPEGPage& page, const std::atomic<bool>* cancelRequest,
                       TQmBitmap& bitmap);

}  // namespace quillmere
