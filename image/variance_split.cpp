/*
 * Counts every pixel of a 24-bit image into a 32 x 32 x 32 grid of cells, five bits per channel,
 * then grows a list of boxes over that grid from one root box covering all of it. Each box keeps
 * per-channel marginal histograms, its pixel count, mean bin and a spread score. The box with the
 * highest score is cut in two, on the axis whose two parts score lowest together, until there are
 * enough boxes or none can be cut. The constructor's order matters: cells are counted before the
 * root's marginals are taken, and the cell-to-box table is filled only once splitting ends.
 * WritePalette and Index then read the finished boxes.
 */
#include "image/variance_split.h"

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {

// What a failed split axis counts as: more than any sum of two box scores can reach, so a
// failed axis never wins against a real one.
constexpr double FailedAxis = 17523.6;

enum TChannel { Red = 0, Green = 1, Blue = 2 };

/// Rounds halves to even, as palette means and cut positions are defined.
int RoundHalfEven(double value) {
    return static_cast<int>(std::nearbyint(value));
}

}  // namespace

TQmVarianceSplit::TQmVarianceSplit(const TQmBitmap& source, std::int32_t numColors)
    : fCells(std::size_t{Bins} * Bins * Bins, 0), fCellToBox(fCells.size(), 0) {
    CountCells(source);
    MakeRootBox();
    // Clamping to 1 .. MaxBoxes keeps every box index within the uint8_t entries of fCellToBox.
    SplitBoxes(std::clamp(numColors, 1, MaxBoxes));
    FillCellToBoxTable();
}

void TQmVarianceSplit::CountCells(const TQmBitmap& source) {
    const auto width = static_cast<std::size_t>(source.Width());
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        const auto* row = reinterpret_cast<const TRGB*>(source.RowPointer(y));
        for (std::size_t x = 0; x < width; ++x) {
            // Each channel's top five bits pick the cell: red 200, green 64, blue 9 fall in bins
            // 25, 8 and 1, which is cell 25 x 1024 + 8 x 32 + 1 = 25857.
            ++fCells[CellOf(row[x].r, row[x].g, row[x].b)];
        }
    }
    // Every box score is divided by this total, so scores of different boxes are comparable.
    fPixelCount = std::uint64_t(width) * static_cast<std::uint64_t>(source.Height());
}

void TQmVarianceSplit::MakeRootBox() {
    TBox root;
    root.upper = {Bins, Bins, Bins};
    MarginalsFromCells(root);
    UpdateStatistics(root);
    fBoxes.push_back(root);
}

/// Counts, per channel, the pixels of the cells inside the box's bounds.
void TQmVarianceSplit::MarginalsFromCells(TBox& box) const {
    box.marginal = {};
    box.count = 0;
    for (int r = box.lower[Red]; r < box.upper[Red]; ++r) {
        for (int g = box.lower[Green]; g < box.upper[Green]; ++g) {
            // Blue is the low five bits of a cell index, so cells (r, g, 0 .. 31) are contiguous
            // and line[b] reads cell (r, g, b). Shifting the bins up by 3 lets CellOf's shift
            // recover them.
            const std::uint64_t* line = &fCells[CellOf(r << 3, g << 3, 0)];
            for (int b = box.lower[Blue]; b < box.upper[Blue]; ++b) {
                const std::uint64_t n = line[b];
                box.marginal[Red][r] += n;
                box.marginal[Green][g] += n;
                box.marginal[Blue][b] += n;
                box.count += n;
            }
        }
    }
}

/// Per channel the mean bin, and the score: the spread of the box's pixels around their mean,
/// summed over the channels, relative to the whole image.
void TQmVarianceSplit::UpdateStatistics(TBox& box) const {
    box.score = 0;
    box.mean = {};
    // An empty box keeps score 0, which WidestBox never picks.
    if (box.count == 0) {
        return;
    }
    const auto count = static_cast<double>(box.count);
    double spread = 0;
    for (int channel = 0; channel < 3; ++channel) {
        double sum = 0;
        double squares = 0;
        for (int j = box.lower[channel]; j < box.upper[channel]; ++j) {
            const auto n = static_cast<double>(box.marginal[channel][j]);
            sum += j * n;
            squares += double(j) * j * n;
        }
        const double mean = sum / count;
        box.mean[channel] = mean;
        // squares - mean^2 x count is the sum of squared distances from the mean, in bins. For
        // example, one pixel each in bins 2 and 4 gives 20 - 9 x 2 = 2.
        spread += squares - mean * mean * count;
    }
    box.score = spread / static_cast<double>(fPixelCount);
}

int TQmVarianceSplit::WidestBox() const {
    int widest = -1;
    double best = 0;
    for (std::size_t k = 0; k < fBoxes.size(); ++k) {
        // The comparison is strict, so boxes scoring 0 are never chosen and ties go to the lowest
        // index. A result of -1 means nothing is left to cut.
        if (fBoxes[k].score > best) {
            best = fBoxes[k].score;
            widest = static_cast<int>(k);
        }
    }
    return widest;
}

void TQmVarianceSplit::SplitBoxes(std::int32_t numColors) {
    while (BoxCount() < numColors) {
        const int widest = WidestBox();
        if (widest < 0) {
            return;
        }
        TBox& box = fBoxes[static_cast<std::size_t>(widest)];
        TSplit best;
        best.result = FailedAxis;
        bool found = false;
        for (int axis = Red; axis <= Blue; ++axis) {
            TSplit split;
            if (TrySplit(box, axis, split) && split.result < best.result) {
                best = split;
                found = true;
            }
        }
        if (!found) {
            // Zeroing the score marks the box as uncuttable, so the loop still ends once every box
            // scores 0.
            box.score = 0;
            continue;
        }
        // The low part replaces the box before push_back, because push_back may reallocate fBoxes
        // and leave `box` dangling.
        box = best.low;
        fBoxes.push_back(best.high);
    }
}

/// Cuts the box on one axis where the low part's share and its distance from the mean promise the
/// best separation. False when the box cannot be cut there.
bool TQmVarianceSplit::TrySplit(const TBox& box, int axis, TSplit& split) const {
    const int lower = box.lower[axis];
    const int upper = box.upper[axis];
    if (upper - lower <= 1) {
        return false;
    }
    const THistogram& h = box.marginal[axis];
    const double mean = box.mean[axis];
    const auto count = static_cast<double>(box.count);
    // Candidates lie between the midpoints of lower..mean and mean..upper. For example, lower 0,
    // upper 32 and mean 9 give first = round(4.5) = 4 and last = round(20.5) = 20.
    const int first = RoundHalfEven((lower + mean) / 2);
    const int last = std::min(RoundHalfEven((mean + upper) / 2), upper - 1);

    std::uint64_t below = 0;  // pixels in bins lower .. cut
    for (int j = lower; j < first; ++j) {
        below += h[j];
    }
    double partialMean = 0;
    bool scored = false;
    double bestScore = 0;
    int cut = first;
    std::uint64_t lowCount = box.count;
    for (int candidate = first; candidate <= last; ++candidate) {
        below += h[candidate];
        partialMean += static_cast<double>(h[candidate]) * candidate / count;
        // A cut with every pixel below it would leave the high part empty and divide by zero in
        // the share.
        if (below >= box.count) {
            break;
        }
        const double share = static_cast<double>(below) / static_cast<double>(box.count - below);
        const double score = share * (mean - partialMean) * (mean - partialMean);
        if (!scored || score > bestScore) {
            scored = true;
            bestScore = score;
            cut = candidate;
            lowCount = below;
        }
    }
    // When no candidate scored, lowCount stays at box.count, so an empty candidate range fails
    // here too.
    if (lowCount == 0 || lowCount >= box.count) {
        return false;
    }

    split.low = box;
    split.low.upper[axis] = cut + 1;
    // Cutting one axis changes the other channels' histograms, so the low part is recounted from
    // cells. The high part takes the remainder by subtraction.
    MarginalsFromCells(split.low);
    split.high = box;
    split.high.lower[axis] = cut + 1;
    split.high.count = box.count - split.low.count;
    for (int channel = 0; channel < 3; ++channel) {
        for (int j = 0; j < Bins; ++j) {
            split.high.marginal[channel][j] -= split.low.marginal[channel][j];
        }
    }
    for (TBox* part : {&split.low, &split.high}) {
        for (int channel = 0; channel < 3; ++channel) {
            const THistogram& m = part->marginal[channel];
            // Bounds shrink to the nonempty bins but keep at least one bin, and a one-bin axis is
            // later refused by TrySplit.
            while (part->lower[channel] < part->upper[channel] - 1 &&
                   m[part->lower[channel]] == 0) {
                ++part->lower[channel];
            }
            while (part->upper[channel] - 1 > part->lower[channel] &&
                   m[part->upper[channel] - 1] == 0) {
                --part->upper[channel];
            }
        }
        UpdateStatistics(*part);
    }
    split.result = split.low.score + split.high.score;
    return true;
}

void TQmVarianceSplit::FillCellToBoxTable() {
    for (std::size_t k = 0; k < fBoxes.size(); ++k) {
        const TBox& box = fBoxes[k];
        for (int r = box.lower[Red]; r < box.upper[Red]; ++r) {
            for (int g = box.lower[Green]; g < box.upper[Green]; ++g) {
                for (int b = box.lower[Blue]; b < box.upper[Blue]; ++b) {
                    // Cells inside no box keep 0, so Index maps them to box 0.
                    fCellToBox[CellOf(r << 3, g << 3, b << 3)] = static_cast<std::uint8_t>(k);
                }
            }
        }
    }
}

void TQmVarianceSplit::WritePalette(std::span<TRGB> palette) const {
    const std::size_t entries = std::min(palette.size(), fBoxes.size());
    for (std::size_t k = 0; k < entries; ++k) {
        const auto level = [&](int channel) {
            // For example, a mean of 12.5 rounds to 12 and gives level 96. Means stay below 32, so
            // every level fits in a byte.
            return static_cast<std::uint8_t>(RoundHalfEven(fBoxes[k].mean[channel]) * 8);
        };
        palette[k] = TRGB{level(Blue), level(Green), level(Red)};
    }
}

}  // namespace quillmere
