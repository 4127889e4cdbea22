#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "image/bitmap.h"
#include "image/color.h"

namespace quillmere {

/// Palette choice by splitting boxes of a 32 x 32 x 32 colour histogram: the box whose colours
/// spread most is cut, on the axis that leaves the least spread, until there are enough boxes.
/// Each box gives one palette entry, its mean colour in steps of 8. After one pass over the
/// image the work no longer depends on the image size.
class TQmVarianceSplit {
  public:
    /// Builds the boxes of a qm24RGB image for at most `numColors` entries (and at most 256).
    TQmVarianceSplit(const TQmBitmap& source, std::int32_t numColors);

    std::int32_t BoxCount() const { return static_cast<std::int32_t>(fBoxes.size()); }
    /// Writes entry k for each box k, as far as the palette reaches.
    void WritePalette(std::span<TRGB> palette) const;
    /// The box of the colour's histogram cell; 0 for a cell in no box.
    std::int32_t Index(TRGB color) const { return fCellToBox[CellOf(color.r, color.g, color.b)]; }

    static constexpr int Bins = 32;
    static constexpr std::int32_t MaxBoxes = 256;

  private:
    using THistogram = std::array<std::uint64_t, Bins>;

    /// A box of histogram cells; bounds in bins, lower inclusive and upper exclusive, per channel
    /// red, green, blue.
    struct TBox {
        std::uint64_t count = 0;
        std::array<THistogram, 3> marginal{};
        std::array<int, 3> lower{};
        std::array<int, 3> upper{};
        std::array<double, 3> mean{};
        double score = 0;
    };

    struct TSplit {
        TBox low;
        TBox high;
        double result = 0;
    };

    static constexpr std::size_t CellOf(int r, int g, int b) {
        return static_cast<std::size_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    }

    void CountCells(const TQmBitmap& source);
    void MakeRootBox();
    void SplitBoxes(std::int32_t numColors);
    int WidestBox() const;
    bool TrySplit(const TBox& box, int axis, TSplit& split) const;
    void MarginalsFromCells(TBox& box) const;
    void UpdateStatistics(TBox& box) const;
    void FillCellToBoxTable();

    std::vector<std::uint64_t> fCells;
    std::uint64_t fPixelCount = 0;
    std::vector<TBox> fBoxes;
    std::vector<std::uint8_t> fCellToBox;
};

}  // namespace quillmere
