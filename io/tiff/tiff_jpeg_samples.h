#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "image/bitmap.h"
#include "io/tiff/tiff_ycbcr.h"

namespace quillmere {

/// The components of a JPEG-coded page as the data holds them, before any colour conversion:
/// rows of Width x Components bytes.
struct TQmJPEGSamples {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::int32_t Components = 0;
    std::vector<std::uint8_t> Data;
    /// Set by another thread to stop the decoding (may be null); a stopped decoding fails.
    const std::atomic<bool>* CancelRequest = nullptr;

    std::uint64_t Bytes() const {
        return std::uint64_t{Width} * Height * static_cast<std::uint32_t>(Components);
    }
};

/// Gives the samples their zeroed buffer; false when memory runs out.
bool AllocateSamples(TQmJPEGSamples& samples);

/// Decodes one JPEG stream into the samples with its top left corner at (left, top), cut at their
/// edges. The components stay as coded (TIFF's photometric interpretation, not the JPEG markers,
/// says what they mean) and subsampled chroma is replicated, not interpolated. False when the
/// stream does not start or has another number of components, or the samples' cancel request
/// stopped it; rows after a fault in the data keep what was decoded.
bool DecodeJPEGSamples(std::span<const std::uint8_t> jpeg, std::uint32_t left, std::uint32_t top,
                       TQmJPEGSamples& samples);

/// Converts the samples into the qm24RGB bitmap (which must be their size) as the photometric
/// interpretation says: grey, RGB, CMYK ink or YCbCr with the page's parameters.
void StoreJPEGSamples(const TQmJPEGSamples& samples, std::int32_t photometric,
                      const TQmYCbCrParams& ycbcr, TQmBitmap& bitmap);

}  // namespace quillmere
