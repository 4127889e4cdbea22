/*
 * Reduces the colours of a 24-bit image. ReduceColors picks one of three paths: a 1-bit conversion
 * under a temporarily swapped default dither method, error diffusion into a paletted image, or
 * replacing each pixel with its quantizer palette colour in place. Palettes come from
 * TQmQuantizer, which fills a vector sized to the colour count. Diffusion works on two row
 * buffers, the current row and the next, so errors are added to copies and the source bitmap is
 * never written.
 */
#include "image/color_reduction.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "image/quantizer.h"

namespace quillmere {

namespace {

// The cap for diffusion: a qm8p target stores each index in one byte.
constexpr std::int32_t MaxDiffusedColors = 256;
constexpr std::int32_t MaxReducedColors = 1024;

std::uint8_t ClampToByte(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

/// The first palette entry at the smallest squared distance from the colour.
std::uint8_t NearestEntry(TRGB color, const std::vector<TRGB>& palette) {
    std::size_t nearest = 0;
    // Larger than the greatest possible distance, 3 x 255^2 = 195075, so the first entry always
    // replaces it.
    int best = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = color.r - palette[i].r;
        const int dg = color.g - palette[i].g;
        const int db = color.b - palette[i].b;
        const int distance = dr * dr + dg * dg + db * db;
        // Strict comparison keeps the earliest entry when two are equally near.
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    // The narrowing is exact because the diffusion palette has at most MaxDiffusedColors entries.
    return static_cast<std::uint8_t>(nearest);
}

/// Adds weight/16 of the error to a channel, the share rounded toward zero, and clamps.
void Spread(std::uint8_t& channel, int error, int weight) {
    // Integer division truncates toward zero, so an error of 5 with weight 7 adds 2 (35 / 16) and
    // an error of -5 adds -2. The sum is computed as int, and the clamp then holds it to a byte.
    channel = ClampToByte(channel + error * weight / 16);
}

/// Passes the error of pixel x, channel by channel, to the unvisited neighbours.
void DiffuseError(std::vector<TRGB>& current, std::vector<TRGB>* next, std::size_t x, int er,
                  int eg, int eb) {
    const auto spread = [&](TRGB& pixel, int weight) {
        Spread(pixel.r, er, weight);
        Spread(pixel.g, eg, weight);
        Spread(pixel.b, eb, weight);
    };
    // At the right edge the 7/16 share is dropped, not handed to another neighbour.
    const bool hasRight = x + 1 < current.size();
    if (hasRight) {
        spread(current[x + 1], 7);
    }
    // next is null on the last row, so the errors meant for the row below are dropped there.
    if (next != nullptr) {
        if (x >= 1) {
            spread((*next)[x - 1], 3);
        }
        spread((*next)[x], 5);
        if (hasRight) {
            spread((*next)[x + 1], 1);
        }
    }
}

void LoadRow(const TQmBitmap& source, std::int32_t y, std::vector<TRGB>& row) {
    // Reads the row as packed TRGB, which holds only for qm24RGB sources, and copies exactly
    // row.size() pixels.
    const auto* pixels = reinterpret_cast<const TRGB*>(source.RowPointer(y));
    std::copy_n(pixels, row.size(), row.begin());
}

/// Replaces every pixel by the colour of its palette entry.
void MapToPaletteColors(TQmBitmap& image, std::int32_t numColors) {
    std::vector<TRGB> palette(static_cast<std::size_t>(numColors));
    const TQmQuantizer quantizer(image, numColors, palette);
    const auto width = static_cast<std::size_t>(image.Width());
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        auto* row = reinterpret_cast<TRGB*>(image.RowPointer(y));
        // The transform reads each pixel before it overwrites it, so mapping in place is sound.
        std::transform(row, row + width, row, [&](TRGB c) {
            return palette[static_cast<std::size_t>(quantizer.RGBIndex(c))];
        });
    }
}

void ReduceToOneBitImage(TQmBitmap& image, TQmDitherMethod ditherMethod) {
    // The default dither method is restored afterwards so that later format changes of the image
    // are not affected.
    const TQmDitherMethod saved = image.DefaultDitherMethod();
    // Every method other than qmOrdered, qmDithering included, becomes qmThreshold for this
    // conversion.
    image.SetDefaultDitherMethod(ditherMethod == qmOrdered ? qmOrdered : qmThreshold);
    image.SetPixelFormat(qm1g);
    image.SetDefaultDitherMethod(saved);
}

}  // namespace

bool DiffuseErrorIntoPalette(const TQmBitmap& source, std::int32_t numColors, TQmBitmap& target) {
    // Out-of-range counts are held in range, for example 0 becomes 1 and 300 becomes 256.
    const std::int32_t n = std::clamp(numColors, 1, MaxDiffusedColors);
    std::vector<TRGB> palette(static_cast<std::size_t>(n));
    const TQmQuantizer quantizer(source, n, palette);
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    if (!target.Allocate(width, height, qm8p)) {
        return false;
    }
    // Only the first n entries receive quantizer colours; the rest keep what Allocate left.
    target.SetPaletteUsed(n);
    std::copy(palette.begin(), palette.end(), target.PaletteBuffer().begin());

    std::vector<TRGB> current(static_cast<std::size_t>(width));
    std::vector<TRGB> next(current.size());
    LoadRow(source, 0, current);
    // current holds row y with the errors already added from row y - 1, and next holds row y + 1
    // as it collects errors from row y.
    if (height > 1) {
        LoadRow(source, 1, next);
    }
    for (std::int32_t y = 0; y < height; ++y) {
        std::vector<TRGB>* below = y + 1 < height ? &next : nullptr;
        std::uint8_t* indexes = target.RowPointer(y);
        for (std::size_t x = 0; x < current.size(); ++x) {
            // The pixel is copied before diffusion changes its neighbours; current[x] itself is
            // not touched again.
            const TRGB pixel = current[x];
            const std::uint8_t index = NearestEntry(pixel, palette);
            const TRGB chosen = palette[index];
            indexes[x] = index;
            DiffuseError(current, below, x, pixel.r - chosen.r, pixel.g - chosen.g,
                         pixel.b - chosen.b);
        }
        // After the swap the old current buffer becomes next and is fully overwritten by row y +
        // 2, so no earlier errors carry over.
        std::swap(current, next);
        if (y + 2 < height) {
            LoadRow(source, y + 2, next);
        }
    }
    return true;
}

bool ReduceColors(TQmBitmap& image, std::int32_t numColors, TQmDitherMethod ditherMethod) {
    if (image.PixelFormat() != qm24RGB || image.IsEmpty() || numColors > MaxReducedColors) {
        return false;
    }
    // One or two colours give a 1-bit image.
    if (numColors < 3) {
        ReduceToOneBitImage(image, ditherMethod);
    } else if (ditherMethod == qmDithering && numColors <= MaxDiffusedColors) {
        TQmBitmap reduced;
        if (!DiffuseErrorIntoPalette(image, numColors, reduced)) {
            return false;
        }
        // The image takes the qm8p result, so its pixel format changes.
        image.AssignImage(reduced);
    } else {
        MapToPaletteColors(image, numColors);
    }
    return true;
}

}  // namespace quillmere
