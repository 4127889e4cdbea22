#include "ops/sharpen.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quillmere {

namespace {

constexpr int ColorBytes = 3;

/// The rows of the source that take part in the window of one output row, the row itself
/// left out.
struct TWindowRows {
    std::vector<const std::uint8_t*> Rows;
    std::int64_t Count = 0;  // rows in the window, the output row included: b - e
};

/// One output row: every pixel from the unchanged source rows.
struct TSharpenRow {
    const std::uint8_t* Source;
    std::uint8_t* Target;
    std::int32_t Width;
    std::int32_t PixelBytes;
    std::int32_t HalfWidth;
    double Factor;
};

std::uint8_t SharpenedLevel(std::int32_t level, std::int64_t mean, double factor) {
    const double value = static_cast<double>(level - mean) * factor + level;
    // Clamping first keeps the conversion defined; trunc of anything in (-1, 0) is 0 anyway.
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

/// Per byte of the row: the sum of that byte over the window's rows. A pixel's window sum is
/// then the sum of these over the window's columns, its own column left out.
void SumWindowRows(const TWindowRows& window, std::vector<std::int64_t>& columnSums) {
    std::fill(columnSums.begin(), columnSums.end(), 0);
    for (const std::uint8_t* windowRow : window.Rows) {
        for (std::size_t i = 0; i < columnSums.size(); ++i) {
            columnSums[i] += windowRow[i];
        }
    }
}

void SharpenRow(const TSharpenRow& row, const TWindowRows& window,
                const std::vector<std::int64_t>& columnSums) {
    const std::int64_t pixelBytes = row.PixelBytes;
    for (std::int32_t x = 0; x < row.Width; ++x) {
        const std::int32_t first = std::max(0, x - row.HalfWidth);
        const std::int32_t last = std::min(row.Width - 1, x + row.HalfWidth);
        std::array<std::int64_t, ColorBytes> sums{};
        for (std::int32_t column = first; column <= last; ++column) {
            if (column != x) {
                const std::int64_t* columnSum =
                    &columnSums[static_cast<std::size_t>(column * pixelBytes)];
                sums[0] += columnSum[0];
                sums[1] += columnSum[1];
                sums[2] += columnSum[2];
            }
        }
        const std::int64_t count = window.Count * (last - first);
        const std::int64_t offset = x * pixelBytes;
        for (int c = 0; c < ColorBytes; ++c) {
            const std::int64_t mean = count == 0 ? 0 : sums[c] / count;
            row.Target[offset + c] = SharpenedLevel(row.Source[offset + c], mean, row.Factor);
        }
        if (row.PixelBytes > ColorBytes) {
            row.Target[offset + ColorBytes] = row.Source[offset + ColorBytes];
        }
    }
}

void CollectWindowRows(const TQmBitmap& image, std::int32_t y, std::int32_t halfHeight,
                       TWindowRows& window) {
    const std::int32_t top = std::max(0, y - halfHeight);
    const std::int32_t bottom = std::min(image.Height() - 1, y + halfHeight);
    window.Rows.clear();
    for (std::int32_t r = top; r <= bottom; ++r) {
        if (r != y) {
            window.Rows.push_back(image.RowPointer(r));
        }
    }
    window.Count = bottom - top;
}

}  // namespace

void SharpenImage(TQmBitmap& image, std::int32_t intensity, std::int32_t neighbourhood,
                  const TQmProgressEvent& progress) {
    const std::int32_t width = image.Width();
    const std::int32_t height = image.Height();
    TQmBitmap result;
    if (image.IsEmpty() || !result.Allocate(width, height, image.PixelFormat())) {
        return;
    }
    // A half-width beyond the image's size reaches no further pixel, and a negative one none.
    const std::int32_t halfWidth =
        std::clamp(neighbourhood / 2, std::int32_t{0}, std::max(width, height));
    TSharpenRow row{nullptr, nullptr, width, image.BitCount() / 8, halfWidth, intensity / 10.0};
    TWindowRows window;
    std::vector<std::int64_t> columnSums(static_cast<std::size_t>(width) * row.PixelBytes);
    window.Rows.reserve(2 * static_cast<std::size_t>(std::min(halfWidth, height)));
    for (std::int32_t y = 0; y < height; ++y) {
        CollectWindowRows(image, y, halfWidth, window);
        row.Source = image.RowPointer(y);
        row.Target = result.RowPointer(y);
        SumWindowRows(window, columnSums);
        SharpenRow(row, window, columnSums);
        if (progress) {
            // The divisor is half a row short, so the last rows report a little over 100.
            progress(static_cast<int>((y + 1) * 100.0 / (height - 1 + 0.5)));
        }
    }
    // AssignImage takes the colour profile with the pixels; the sharpened pixels are still
    // described by the source's profile.
    result.ColorProfile() = image.ColorProfile();
    image.AssignImage(result);
}

}  // namespace quillmere
