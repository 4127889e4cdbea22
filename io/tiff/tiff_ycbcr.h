#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "image/bitmap.h"
#include "image/color.h"
#include "io/tiff/tiff_ifd.h"

namespace quillmere {

/// How a page codes its colours as YCbCr: the luma weights (tag 529), the codes of black and
/// white for each component (tag 532), the chroma subsampling (tag 530) and where the chroma
/// samples sit (tag 531).
struct TQmYCbCrParams {
    std::array<double, 3> Coefficients = {0.299, 0.587, 0.114};
    std::array<double, 6> ReferenceBlackWhite = {0, 255, 128, 255, 128, 255};
    std::int32_t SubsampleH = 2;
    std::int32_t SubsampleV = 2;
    /// Positioning 2: a block's chroma belongs to its first luma sample, not to its centre.
    bool Cosited = false;
};

/// The YCbCr tags of the directory with their defaults; values that cannot be meant (a zero
/// weight for green, factors other than 1, 2 and 4) read as the defaults.
TQmYCbCrParams ReadYCbCrParams(TQmTIFFIFDReader& ifd);

/// Turns 8-bit YCbCr samples into RGB through tables built once for the page.
class TQmYCbCrConverter {
  public:
    explicit TQmYCbCrConverter(const TQmYCbCrParams& params);

    TRGB ToRGB(std::uint8_t y, std::uint8_t cb, std::uint8_t cr) const;

  private:
    std::array<float, 256> fLuma{};
    std::array<float, 256> fRedFromCr{};
    std::array<float, 256> fGreenFromCr{};
    std::array<float, 256> fGreenFromCb{};
    std::array<float, 256> fBlueFromCb{};
};

/// The image's YCbCr data units laid out as rows of blocks: each block holds H x V luma samples
/// (row by row), then Cb, then Cr; rows of blocks are `rowBytes` apart. Image rows and columns
/// that end inside a block use the block's first luma rows and columns only.
struct TQmYCbCrBlocks {
    std::span<const std::uint8_t> Data;
    std::uint64_t RowBytes = 0;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
};

/// Converts the blocks into the qm24RGB bitmap, which must be Width x Height. Each pixel takes
/// the chroma sample nearest to it: its own block's for centred chroma; for cosited chroma the
/// next block's when that lies closer.
void StoreYCbCrBlocks(const TQmYCbCrBlocks& blocks, const TQmYCbCrParams& params,
                      TQmBitmap& bitmap);

}  // namespace quillmere
