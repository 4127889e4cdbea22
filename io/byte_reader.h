#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace quillmere {

/// Reads from a bounded block of a file held in memory (a metafile record, a Photoshop section):
/// little-endian numbers, big-endian ones where the name says so, and spans of bytes. Every read
/// checks the bounds: a read past the end yields 0 (or an empty span) and sets a sticky failure
/// flag, so a parser can read all of its fields and check Ok() once instead of guarding each
/// one. (io/byte_order.h reads fixed-size headers that the caller has already bounded.)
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
            Fail();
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

    /// A big-endian number of `size` bytes (1, 2, 4 or 8).
    std::uint64_t NumberBE(std::size_t size) {
        if (!Has(size)) {
            Fail();
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value = (value << 8) | fData[fPos + i];
        }
        fPos += size;
        return value;
    }
    /// The next `count` bytes as a span; empty (and the failure flag) when they are not all there.
    std::span<const std::uint8_t> Span(std::uint64_t count) {
        if (count > Remaining() || !fOk) {
            Fail();
            return {};
        }
        const std::span<const std::uint8_t> bytes(fData + fPos, static_cast<std::size_t>(count));
        fPos += static_cast<std::size_t>(count);
        return bytes;
    }

    /// The next `count` bytes, or nullptr (and the failure flag) when they are not all there.
    const std::uint8_t* Bytes(std::size_t count) {
        if (!Has(count)) {
            Fail();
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
    void Fail() {
        fOk = false;
        fPos = fSize;
    }
    std::uint64_t Read(std::size_t count) {
        if (!Has(count)) {
            Fail();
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

}  // namespace quillmere
