#pragma once

#include <cstdint>
#include <vector>

namespace quillmere::testing {

using TBytes = std::vector<std::uint8_t>;

/// Appends a little-endian 16-bit number, as the files and clipboard blocks built in tests hold
/// their fields.
inline void Put16(TBytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

/// Appends a little-endian 32-bit number.
inline void Put32(TBytes& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

/// A little-endian byte sink for files built by hand (metafiles, TIFF).
class TByteSink {
  public:
    void U8(std::uint32_t value) { fBytes.push_back(static_cast<std::uint8_t>(value)); }
    void U16(std::uint32_t value) { Put16(fBytes, value); }
    void U32(std::uint32_t value) { Put32(fBytes, value); }
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void Bytes(const std::vector<std::uint8_t>& bytes) {
        fBytes.insert(fBytes.end(), bytes.begin(), bytes.end());
    }
    void Patch32(std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            fBytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
    std::vector<std::uint8_t>& Data() { return fBytes; }
    const std::vector<std::uint8_t>& Data() const { return fBytes; }

  private:
    std::vector<std::uint8_t> fBytes;
};

}  // namespace quillmere::testing
