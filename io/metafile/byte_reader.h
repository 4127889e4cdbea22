#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quillmere::metafile {

/// Little-endian reads from a bounded block of a metafile. Every read checks the bounds: a read
/// past the end yields 0 and sets a sticky failure flag, so a record handler can read all of its
/// fields and check Ok() once instead of guarding each one.
class TQmByteReader {
  public:
    TQmByteReader() = default;
    TQmByteReader(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}

    std::size_t Size() const { return fSize; }
    std::size_t Position() const { return fPos; }
    std::size_t Remaining() const { return fPos <= fSize ? fSize - fPos : 0; }
    bool Ok() const { return fOk; }
    const std::uint8_t* Data() const { return fData; }

    /// Whether `count` more bytes can be read from the current position.
    bool Has(std::size_t count) const { return fOk && count <= Remaining(); }
    /// Whether `count` bytes at `offset` from the block's start lie inside the block.
    bool HasAt(std::size_t offset, std::size_t count) const {
        return offset <= fSize && count <= fSize - offset;
    }

    void Seek(std::size_t position) {
        if (position > fSize) {
            fOk = false;
            position = fSize;
        }
        fPos = position;
    }
    void Skip(std::size_t count) {
        if (!Has(count)) {
            fOk = false;
            fPos = fSize;
            return;
        }
        fPos += count;
    }

    std::uint8_t U8() { return static_cast<std::uint8_t>(Read(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Read(2)); }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Read(4)); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32() {
        const std::uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    /// The next `count` bytes, or nullptr (and the failure flag) when they are not all there.
    const std::uint8_t* Bytes(std::size_t count) {
        if (!Has(count)) {
            fOk = false;
            fPos = fSize;
            return nullptr;
        }
        const std::uint8_t* bytes = fData + fPos;
        fPos += count;
        return bytes;
    }

    std::uint16_t U16At(std::size_t offset) const {
        return static_cast<std::uint16_t>(ReadAt(offset, 2));
    }
    std::uint32_t U32At(std::size_t offset) const {
        return static_cast<std::uint32_t>(ReadAt(offset, 4));
    }
    std::int32_t I32At(std::size_t offset) const {
        return static_cast<std::int32_t>(U32At(offset));
    }

    /// A reader over the bytes after the current position.
    TQmByteReader Rest() const { return Sub(fPos, Remaining()); }
    /// A reader over `count` bytes at `offset`; an empty, failed reader when they do not fit.
    TQmByteReader Sub(std::size_t offset, std::size_t count) const {
        if (!HasAt(offset, count)) {
            TQmByteReader failed;
            failed.fOk = false;
            return failed;
        }
        return TQmByteReader(fData + offset, count);
    }

  private:
    std::uint64_t Read(std::size_t count) {
        if (!Has(count)) {
            fOk = false;
            fPos = fSize;
            return 0;
        }
        const std::uint64_t value = ReadAt(fPos, count);
        fPos += count;
        return value;
    }
    std::uint64_t ReadAt(std::size_t offset, std::size_t count) const {
        if (!HasAt(offset, count)) {
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value |= std::uint64_t{fData[offset + i]} << (8 * i);
        }
        return value;
    }

    const std::uint8_t* fData = nullptr;
    std::size_t fSize = 0;
    std::size_t fPos = 0;
    bool fOk = true;
};

}  // namespace quillmere::metafile
