/*
 * Reads and writes 16-, 32- and 64-bit unsigned numbers at a byte pointer in either byte order.
 * Each value is built from single bytes, so the result does not depend on the host's byte order or
 * alignment. None of these functions checks bounds, so the caller must supply enough bytes.
 */
#pragma once

#include <cstdint>

namespace quillmere {

/// Little-endian numbers inside file headers.
inline std::uint16_t GetLE16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t GetLE32(const std::uint8_t* bytes) {
    // Each byte is widened to 32 bits before shifting, so a top byte of 0x80 or more shifted left
    // by 24 never lands in the sign bit of an int.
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

/// Big-endian numbers, as PSD files store them.
inline std::uint16_t GetBE16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline std::uint32_t GetBE32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

inline std::uint64_t GetBE64(const std::uint8_t* bytes) {
    return (std::uint64_t{GetBE32(bytes)} << 32) | GetBE32(bytes + 4);
}

inline void PutBE16(std::uint8_t* bytes, std::uint32_t value) {
    bytes[0] = static_cast<std::uint8_t>(value >> 8);
    bytes[1] = static_cast<std::uint8_t>(value);
}

inline void PutBE32(std::uint8_t* bytes, std::uint32_t value) {
    PutBE16(bytes, value >> 16);
    PutBE16(bytes + 2, value);
}

}  // namespace quillmere
