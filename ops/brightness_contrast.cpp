#include "ops/brightness_contrast.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillmere {

namespace {

constexpr int LevelCount = 256;
// A sum of three channels, 0 ... 765.
constexpr int ChannelSumCount = 3 * 255 + 1;
constexpr int ContrastPivot = 170;

/// The per-call tables. Brightness and contrast fold into one level table; saturation splits
/// into a per-channel term and a term of the pixel's channel mean.
struct TBcsTables {
    std::array<std::uint8_t, LevelCount> LevelTable;
    std::array<std::int32_t, LevelCount> SatTable;
    std::array<std::int32_t, ChannelSumCount> GreyTable;
};

/// trunc((argument / 100 + 1) x 256): 256 for 0, 0 ... 512 for -100 ... 100. Arguments far
/// outside that range are limited to +-2^22: beyond it every level and every colour difference
/// already lands on 0 or 255, so the result is the same, and the tables stay within 32 bits.
std::int32_t WorkingScale(std::int32_t argument) {
    constexpr double Limit = 1 << 22;
    const double scale = std::trunc((argument / 100.0 + 1) * 256);
    return static_cast<std::int32_t>(std::clamp(scale, -Limit, Limit));
}

/// The slope of the contrast line through the pivot. The two branches use different constants
/// (pi / 200 in full and rounded to 0.015708); the levels they produce depend on that.
double ContrastFactor(std::int32_t contrast) {
    const std::int32_t c = contrast == 100 ? 99 : contrast;
    if (c > 0) {
        return 1 / std::cos(c * 0.015707963267948967);
    }
    return std::cos(c * 0.015708);
}

std::uint8_t ClampLevel(std::int64_t level) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(level, 0, 255));
}

std::array<std::uint8_t, LevelCount> MakeContrastTable(std::int32_t contrast) {
    const double k = ContrastFactor(contrast);
    std::array<std::uint8_t, LevelCount> table;
    for (int i = 0; i < LevelCount; ++i) {
        const double level = (i - ContrastPivot) * k + ContrastPivot;
        // Clamp before converting: a steep slope sends levels far beyond any integer type.
        // nearbyint rounds halves to even in the default rounding mode.
        table[i] = static_cast<std::uint8_t>(std::nearbyint(std::clamp(level, 0.0, 255.0)));
    }
    return table;
}

TBcsTables MakeTables(std::int32_t brightness, std::int32_t contrast, std::int32_t saturation) {
    const std::int64_t b = WorkingScale(brightness);
    const std::int64_t s = WorkingScale(saturation);
    const std::array<std::uint8_t, LevelCount> contrastTable = MakeContrastTable(contrast);
    TBcsTables tables;
    for (int i = 0; i < LevelCount; ++i) {
        // Brightness scales around level 1: v = 1 + (i - 1) x b / 256.
        const std::int64_t v = (b * i + 256 - b) / 256;
        tables.LevelTable[i] = contrastTable[ClampLevel(v)];
        tables.SatTable[i] = static_cast<std::int32_t>((s * (i + 1)) >> 8);
    }
    for (int t = 0; t < ChannelSumCount; ++t) {
        const int m = t / 3;
        tables.GreyTable[t] = m - tables.SatTable[m];
    }
    return tables;
}

void MapRow(std::uint8_t* row, std::int32_t width, const TBcsTables& tables) {
    const auto level = [&tables](std::int32_t v) {
        return tables.LevelTable[static_cast<std::size_t>(std::clamp(v, 0, 255))];
    };
    for (std::int32_t x = 0; x < width; ++x, row += 3) {
        const std::uint8_t blue = row[0];
        const std::uint8_t green = row[1];
        const std::uint8_t red = row[2];
        const std::int32_t grey = tables.GreyTable[red + green + blue];
        row[0] = level(grey + tables.SatTable[blue]);
        row[1] = level(grey + tables.SatTable[green]);
        row[2] = level(grey + tables.SatTable[red]);
    }
}

}  // namespace

void MapBrightnessContrastSaturation(TQmBitmap& image, std::int32_t brightness,
                                     std::int32_t contrast, std::int32_t saturation,
                                     const TQmProgressEvent& progress) {
    const TBcsTables tables = MakeTables(brightness, contrast, saturation);
    const std::int32_t height = image.Height();
    for (std::int32_t y = 0; y < height; ++y) {
        MapRow(image.RowPointer(y), image.Width(), tables);
        if (progress) {
            progress(static_cast<int>(std::int64_t{y} * 100 / height));
        }
    }
}

}  // namespace quillmere
