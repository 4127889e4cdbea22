#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "io/codecs/byte_buffer.h"

namespace quillmere {

/// Packs bit fields most significant bit first, as TIFF's LZW and the fax codes are written.
/// Whole bytes go to the sink at once; the partial last byte waits for more bits.
class TQmMsbBitWriter {
  public:
    /// Appends the low `count` bits of `value` (count 0 to 24).
    void Put(std::uint32_t value, std::int32_t count, TQmByteSink& sink) {
        fBits = (fBits << count) | (value & ((1u << count) - 1));
        fCount += count;
        while (fCount >= 8) {
            fCount -= 8;
            sink.Put(static_cast<std::uint8_t>(fBits >> fCount));
        }
        fBits &= (1u << fCount) - 1;
    }

    /// Pads the partial byte with zero bits and writes it.
    void AlignToByte(TQmByteSink& sink) {
        if (fCount > 0) {
            Put(0, 8 - fCount, sink);
        }
    }

    /// Bits waiting in the partial byte, 0 to 7.
    std::int32_t PendingBits() const { return fCount; }

  private:
    std::uint32_t fBits = 0;
    std::int32_t fCount = 0;
};

/// Reads bit fields most significant bit first. Bits past the end of the data read as zeros,
/// so a lookup never leaves the buffer; Exhausted tells when a reader has gone past the end.
class TQmMsbBitReader {
  public:
    explicit TQmMsbBitReader(std::span<const std::uint8_t> data)
        : fData(data), fTotalBits(std::uint64_t{data.size()} * 8) {}

    /// The next `count` bits (1 to 25) without consuming them.
    std::uint32_t Peek(std::int32_t count) const {
        const std::size_t byte = static_cast<std::size_t>(fPosition >> 3);
        std::uint32_t word = 0;
        if (byte + 4 <= fData.size()) {
            word = (std::uint32_t{fData[byte]} << 24) | (std::uint32_t{fData[byte + 1]} << 16) |
                   (std::uint32_t{fData[byte + 2]} << 8) | std::uint32_t{fData[byte + 3]};
        } else {
            for (std::size_t i = 0; i < 4; ++i) {
                word <<= 8;
                if (byte + i < fData.size()) {
                    word |= fData[byte + i];
                }
            }
        }
        word <<= fPosition & 7;
        return word >> (32 - count);
    }

    void Skip(std::int32_t count) { fPosition += static_cast<std::uint64_t>(count); }

    std::uint32_t Read(std::int32_t count) {
        const std::uint32_t value = Peek(count);
        Skip(count);
        return value;
    }

    void AlignToByte() { fPosition = (fPosition + 7) & ~std::uint64_t{7}; }

    std::uint64_t BitPosition() const { return fPosition; }
    void SetBitPosition(std::uint64_t position) { fPosition = position; }

    bool Exhausted() const { return fPosition > fTotalBits; }
    /// Bits not read yet; 0 once the reader is past the end.
    std::uint64_t BitsLeft() const { return Exhausted() ? 0 : fTotalBits - fPosition; }
    /// Bytes the reader has entered, at most the data size.
    std::size_t BytesConsumed() const {
        const std::uint64_t bytes = (fPosition + 7) >> 3;
        return bytes < fData.size() ? static_cast<std::size_t>(bytes) : fData.size();
    }

  private:
    std::span<const std::uint8_t> fData;
    std::uint64_t fTotalBits;
    std::uint64_t fPosition = 0;
};

/// Reads codes of up to 24 bits least significant bit first, as GIF's LZW (and TIFF's LZW before
/// TIFF 6.0) packs them.
class TQmLsbCodeReader {
  public:
    explicit TQmLsbCodeReader(std::span<const std::uint8_t> data) : fData(data) {}

    /// The next code of `width` bits, or -1 when the data has fewer bits left.
    std::int32_t Read(std::int32_t width) {
        while (fBitCount < width) {
            if (fPosition >= fData.size()) {
                return -1;
            }
            fBits |= std::uint32_t{fData[fPosition++]} << fBitCount;
            fBitCount += 8;
        }
        const auto code = static_cast<std::int32_t>(fBits & ((1u << width) - 1));
        fBits >>= width;
        fBitCount -= width;
        return code;
    }

    std::size_t BytesConsumed() const { return fPosition; }

  private:
    std::span<const std::uint8_t> fData;
    std::size_t fPosition = 0;
    std::uint32_t fBits = 0;
    std::int32_t fBitCount = 0;
};

}  // namespace quillmere
