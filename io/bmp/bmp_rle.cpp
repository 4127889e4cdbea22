/*
 * Turns one row of palette indices into BMP RLE4 or RLE8 codes. EncodeRLERow scans for runs of two
 * or more equal indices and emits each as a count-and-value pair. The pixels between runs are
 * collected and handed to FlushLiterals, which writes them in absolute mode or, for one or two
 * pixels, as short runs.
 */
#include "io/bmp/bmp_rle.h"

#include <algorithm>

namespace quillmere {

namespace {

// Both run counts and absolute-mode counts are stored in one byte.
constexpr std::size_t MaxRun = 255;

/// Emits the pending literal pixels [first, last) in pieces of at most 255.
void FlushLiterals(const std::vector<std::uint8_t>& indices, std::size_t first, std::size_t last,
                   bool fourBit, std::vector<std::uint8_t>& out) {
    while (first < last) {
        const std::size_t k = std::min(last - first, MaxRun);
        const std::uint8_t* pixels = indices.data() + first;
        // Absolute mode needs at least three pixels, because the counts 0, 1 and 2 after a zero
        // byte are the end-of-line, end-of-bitmap and delta escapes, so a single pixel becomes a
        // run of length 1.
        if (k == 1) {
            out.insert(out.end(),
                       {1, static_cast<std::uint8_t>(fourBit ? pixels[0] << 4 : pixels[0])});
        } else if (k == 2 && fourBit) {
            // An RLE4 run alternates its two nibbles, so a run of 2 holding both pixels reproduces
            // them.
            out.insert(out.end(), {2, static_cast<std::uint8_t>(pixels[0] << 4 | pixels[1])});
        } else if (k == 2) {
            out.insert(out.end(), {1, pixels[0], 1, pixels[1]});
        } else if (fourBit) {
            out.insert(out.end(), {0, static_cast<std::uint8_t>(k)});
            const std::size_t packed = (k + 1) / 2;
            for (std::size_t i = 0; i < packed; ++i) {
                const auto high = static_cast<std::uint8_t>(pixels[2 * i] << 4);
                const std::uint8_t low = 2 * i + 1 < k ? pixels[2 * i + 1] : 0;
                out.push_back(static_cast<std::uint8_t>(high | low));
            }
            // Absolute data must end on a 16-bit boundary: 5 pixels pack into 3 bytes, plus one
            // zero byte.
            if (packed % 2 != 0) {
                out.push_back(0);
            }
        } else {
            out.insert(out.end(), {0, static_cast<std::uint8_t>(k)});
            out.insert(out.end(), pixels, pixels + k);
            if (k % 2 != 0) {
                out.push_back(0);
            }
        }
        first += k;
    }
}

}  // namespace

void EncodeRLERow(const std::vector<std::uint8_t>& indices, bool fourBit,
                  std::vector<std::uint8_t>& out) {
    const std::size_t n = indices.size();
    std::size_t literalStart = 0;
    std::size_t i = 0;
    while (i < n) {
        if (i - literalStart > MaxRun) {
            FlushLiterals(indices, literalStart, i, fourBit, out);
            literalStart = i;
        }
        if (i + 1 < n && indices[i] == indices[i + 1]) {
            FlushLiterals(indices, literalStart, i, fourBit, out);
            std::size_t j = i + 2;
            // A run stops at a different index, at the row end or at 255 pixels, and scanning
            // resumes at j; {3,3,3,5,7} in 8 bits gives 3,3 then 1,5,1,7 then 0,0.
            while (j < n && indices[j] == indices[i] && j - i < MaxRun) {
                ++j;
            }
            const std::uint8_t c = indices[i];
            out.insert(out.end(), {static_cast<std::uint8_t>(j - i),
                                   static_cast<std::uint8_t>(fourBit ? c << 4 | c : c)});
            literalStart = i = j;
        } else {
            ++i;
        }
    }
    FlushLiterals(indices, literalStart, i, fourBit, out);
    out.insert(out.end(), {0, 0});
}

}  // namespace quillmere
