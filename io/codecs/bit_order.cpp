/*
 * Reverses the bits of each byte in place, using a 256-entry table that is computed at compile
 * time.
 */
#include "io/codecs/bit_order.h"

#include <array>

namespace quillmere {

namespace {

constexpr std::array<std::uint8_t, 256> MakeReversedBytes() {
    std::array<std::uint8_t, 256> table{};
    for (std::uint32_t value = 0; value < 256; ++value) {
        std::uint32_t reversed = 0;
        for (std::uint32_t bit = 0; bit < 8; ++bit) {
            // Bit `bit` moves to position 7 - bit, so 0x0B (00001011) becomes 0xD0 (11010000).
            reversed |= ((value >> bit) & 1u) << (7 - bit);
        }
        table[value] = static_cast<std::uint8_t>(reversed);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> ReversedBytes = MakeReversedBytes();

}  // namespace

void ReverseBitOrder(std::span<std::uint8_t> bytes) {
    for (std::uint8_t& value : bytes) {
        value = ReversedBytes[value];
    }
}

}  // namespace quillmere
