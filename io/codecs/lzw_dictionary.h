#pragma once

#include <cstdint>

namespace quillmere {

/// The string table of the GIF and TIFF LZW decoders. Code n below the literal count stands for
/// the byte n; the two codes after the literals are the clear and end codes; every later code is
/// an earlier string plus one byte. Strings are kept as (prefix code, last byte) with their
/// length and first byte, so a string is written back to front without a stack.
class TQmLzwDictionary {
  public:
    static constexpr std::int32_t MaxCodes = 4096;

    /// Forgets every added string; `literalCount` is 2^code size (256 for TIFF).
    void Reset(std::int32_t literalCount) {
        if (literalCount != fLiteralCount) {
            for (std::int32_t code = 0; code < literalCount; ++code) {
                fLast[code] = static_cast<std::uint8_t>(code);
                fFirst[code] = static_cast<std::uint8_t>(code);
                fLength[code] = 1;
            }
            fLiteralCount = literalCount;
        }
        fNextFree = literalCount + 2;
    }

    std::int32_t NextFree() const { return fNextFree; }
    bool IsFull() const { return fNextFree >= MaxCodes; }
    std::int32_t Length(std::int32_t code) const { return fLength[code]; }
    std::uint8_t First(std::int32_t code) const { return fFirst[code]; }

    /// Adds string(prefix) + value as code NextFree(); the caller checks IsFull first.
    void Add(std::int32_t prefix, std::uint8_t value) {
        fPrefix[fNextFree] = static_cast<std::uint16_t>(prefix);
        fLast[fNextFree] = value;
        fFirst[fNextFree] = fFirst[prefix];
        fLength[fNextFree] = static_cast<std::uint16_t>(fLength[prefix] + 1);
        ++fNextFree;
    }

    /// Writes the Length(code) bytes of the string of `code` to `target`.
    void Write(std::int32_t code, std::uint8_t* target) const {
        std::uint8_t* out = target + fLength[code];
        while (code >= fLiteralCount) {
            *--out = fLast[code];
            code = fPrefix[code];
        }
        *--out = static_cast<std::uint8_t>(code);
    }

  private:
    std::int32_t fLiteralCount = 0;
    std::int32_t fNextFree = 0;
    std::uint16_t fPrefix[MaxCodes];
    std::uint16_t fLength[MaxCodes];
    std::uint8_t fLast[MaxCodes];
    std::uint8_t fFirst[MaxCodes];
};

}  // namespace quillmere
