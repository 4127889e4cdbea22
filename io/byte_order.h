#pragma once

#include <cstdint>

namespace quillmere {

/// Little-endian numbers inside file headers.
inline std::uint16_t GetLE16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t GetLE32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
           (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}

inline void PutLE16(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutLE32(std::uint8_t* bytes, std::uint32_t value) {
    PutLE16(bytes, value);
    PutLE16(bytes + 2, value >> 16);
}

}  // namespace quillmere
