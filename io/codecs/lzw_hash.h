#pragma once

#include <cstdint>
#include <cstring>

namespace quillmere {

/// The string table of the GIF and TIFF LZW encoders: an open-addressing hash of 5003 slots
/// keyed by (next byte, prefix code). 5003 is a prime above the 4096 codes a 12-bit coder can
/// assign, so the table never fills and probing always ends.
class TQmLzwHashTable {
  public:
    static constexpr std::int32_t Size = 5003;

    void Clear() { std::memset(fKeys, 0xFF, sizeof(fKeys)); }

    /// Looks up the string prefix + value. Answers its code, or -1 and remembers the empty slot
    /// where Insert stores that string.
    std::int32_t Find(std::uint8_t value, std::int32_t prefix) {
        const std::int32_t key = (std::int32_t{value} << 12) + prefix;
        std::int32_t slot = (std::int32_t{value} << IndexShift) ^ prefix;
        if (fKeys[slot] != key && fKeys[slot] != Empty) {
            const std::int32_t step = slot == 0 ? 1 : Size - slot;
            do {
                slot -= step;
                if (slot < 0) {
                    slot += Size;
                }
            } while (fKeys[slot] != key && fKeys[slot] != Empty);
        }
        fSlot = slot;
        return fKeys[slot] == key ? fCodes[slot] : -1;
    }

    /// Stores `code` for the string of the last Find that answered -1.
    void Insert(std::uint8_t value, std::int32_t prefix, std::int32_t code) {
        fKeys[fSlot] = (std::int32_t{value} << 12) + prefix;
        fCodes[fSlot] = static_cast<std::uint16_t>(code);
    }

  private:
    static constexpr std::int32_t Empty = -1;
    // Spreads the byte over the 12 bits of a code: 8 minus the doublings of 5003 below 65536.
    static constexpr std::int32_t IndexShift = 4;

    std::int32_t fKeys[Size];
    std::uint16_t fCodes[Size];
    std::int32_t fSlot = 0;
};

}  // namespace quillmere
