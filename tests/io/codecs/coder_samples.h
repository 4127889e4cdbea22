/*
 * Deterministic sample data for coder tests: random bytes, smooth photo-like bytes and packed
 * bilevel images. Every generator is seeded, so within one build the same arguments give the same
 * bytes. Tests use this to rebuild expected input instead of storing it.
 */
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillmere::testing {

// Values are drawn from 0 to maxValue inclusive.
inline std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed,
                                             std::uint32_t maxValue = 255) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<std::uint32_t> value(0, maxValue);
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(value(generator));
    }
    return bytes;
}

/// Photo-like bytes: smooth gradients with a little noise, so coders see both runs and detail.
inline std::vector<std::uint8_t> SmoothBytes(std::size_t width, std::size_t height,
                                             std::size_t samples, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> noise(-2, 2);
    std::vector<std::uint8_t> bytes(width * height * samples);
    std::size_t i = 0;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            for (std::size_t s = 0; s < samples; ++s) {
                // The base value rises by (s + 1) / 5 per pixel along a row and by 2 / 5 per row.
                // For example, x = 10, y = 0, s = 0 gives 2. Noise of up to ±2 is then added and
                // wrapped by the mask, so a base of 0 with noise -2 becomes 254.
                const int base = static_cast<int>((x * (s + 1) + y * 2) / 5 % 256);
                bytes[i++] = static_cast<std::uint8_t>((base + noise(generator)) & 0xFF);
            }
        }
    }
    return bytes;
}

/// A bilevel test image: packed rows, most significant bit first, bit 1 black.
struct TBilevelImage {
    std::string Name;
    std::int32_t Columns = 0;
    std::int32_t Rows = 0;
    std::vector<std::uint8_t> Bits;

    // Width rounded up to whole bytes: 13 columns take 2 bytes.
    std::size_t RowBytes() const { return (static_cast<std::size_t>(Columns) + 7) / 8; }
    void Set(std::int32_t x, std::int32_t y) {
        // No bounds check is made. For x = 9 the code sets mask 0x40 in byte 1 of the row.
        Bits[static_cast<std::size_t>(y) * RowBytes() + static_cast<std::size_t>(x / 8)] |=
            static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
};

/// Rows that stress fax coders: uniform rows, single-pixel alternation, noise, runs longer than
/// the longest make-up code, shapes that move from row to row (vertical and pass modes), and
/// widths that are not multiples of 8.
inline std::vector<TBilevelImage> BilevelSamples() {
    std::vector<TBilevelImage> samples;
    // Rows start zeroed, so padding bits past the last column stay white. paint is called pixel by
    // pixel in row order, so the random samples depend on that order.
    auto make = [&](std::string name, std::int32_t columns, std::int32_t rows, auto paint) {
        TBilevelImage image{std::move(name), columns, rows, {}};
        image.Bits.assign(image.RowBytes() * static_cast<std::size_t>(rows), 0);
        for (std::int32_t y = 0; y < rows; ++y) {
            for (std::int32_t x = 0; x < columns; ++x) {
                if (paint(x, y)) {
                    image.Set(x, y);
                }
            }
        }
        samples.push_back(std::move(image));
    };
    std::mt19937 generator(7);
    std::bernoulli_distribution coin(0.5);
    // "random" and "sparse" draw from the same generator, so sparse's pixels also depend on the
    // draws random made before them.
    std::bernoulli_distribution rare(0.02);
    // 1728 is the standard fax line width.
    make("white", 1728, 6, [](int, int) { return false; });
    make("black", 1728, 6, [](int, int) { return true; });
    make("alternating", 1731, 6, [](int x, int y) { return (x + y) % 2 == 0; });
    make("random", 517, 20, [&](int, int) { return coin(generator); });
    make("sparse", 2000, 20, [&](int, int) { return rare(generator); });
    make("long runs", 6000, 8,
         [](int x, int y) { return y % 2 == 0 ? x >= 2600 && x < 5900 : x < 5123; });
    make("one pixel", 1, 5, [](int, int y) { return y % 2 == 1; });
    // Two diagonals crossing at (6, 6), 13 wide and 9 high.
    make("thirteen wide", 13, 9, [](int x, int y) { return x == y || x == 12 - y; });
    make("shapes", 300, 60, [](int x, int y) {
        // A filled circle of radius 30 centred at (150, 30), over diagonal stripes.
        const int dx = x - 150;
        const int dy = y - 30;
        return dx * dx + dy * dy < 900 || (x / 7 + y / 3) % 5 == 0;
    });
    return samples;
}

}  // namespace quillmere::testing
