#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace quillmere::testing {

/// An enhanced metafile of `width` x `height` pixels: a reference device of 10 pixels per
/// millimetre and a frame of exactly that many pixels.
class TEmfBuilder {
  public:
    enum class TPlus { None, Only, Dual };

    TEmfBuilder(std::int32_t width, std::int32_t height, TPlus plus = TPlus::None)
        : fWidth(width), fHeight(height), fPlus(plus) {}

    /// A record of 32-bit values.
    TEmfBuilder& Record(std::uint32_t type, std::initializer_list<std::int32_t> values) {
        TByteSink payload;
        for (std::int32_t value : values) {
            payload.I32(value);
        }
        return Raw(type, payload.Data());
    }
    /// A record with a payload built by hand (padded to 4 bytes).
    TEmfBuilder& Raw(std::uint32_t type, std::vector<std::uint8_t> payload) {
        while (payload.size() % 4 != 0) {
            payload.push_back(0);
        }
        fRecords.U32(type);
        fRecords.U32(static_cast<std::uint32_t>(8 + payload.size()));
        fRecords.Bytes(payload);
        ++fCount;
        return *this;
    }

    std::vector<std::uint8_t> Bytes() const {
        TByteSink out;
        out.U32(1);
        out.U32(88);
        out.I32(0), out.I32(0), out.I32(fWidth - 1), out.I32(fHeight - 1);    // bounds
        out.I32(0), out.I32(0), out.I32(fWidth * 10), out.I32(fHeight * 10);  // frame, 0.01 mm
        out.U32(0x464D4520);
        out.U32(0x10000);
        const std::size_t sizeAt = out.Data().size();
        out.U32(0);                                    // bytes, patched below
        out.U32(fCount + 2 + (fPlus != TPlus::None));  // records
        out.U16(16);                                   // handles
        out.U16(0);
        out.U32(0), out.U32(0), out.U32(0);  // description, palette entries
        out.I32(1000), out.I32(1000), out.I32(100), out.I32(100);
        if (fPlus != TPlus::None) {
            out.U32(70);
            out.U32(44);
            out.U32(32);
            out.U32(0x2B464D45);  // "EMF+"
            out.U16(0x4001);
            out.U16(fPlus == TPlus::Dual ? 1 : 0);
            out.U32(28), out.U32(16), out.U32(0xDBC01002), out.U32(1), out.U32(96), out.U32(96);
        }
        out.Bytes(fRecords.Data());
        out.U32(14), out.U32(20), out.U32(0), out.U32(16), out.U32(20);
        out.Patch32(sizeAt, static_cast<std::uint32_t>(out.Data().size()));
        return out.Data();
    }

  private:
    std::int32_t fWidth;
    std::int32_t fHeight;
    TPlus fPlus;
    TByteSink fRecords;
    std::uint32_t fCount = 0;
};

/// A Windows metafile whose placeable bounding box is `width` x `height` units at 96 units per
/// inch (or a plain one, which then needs a window record to have a size).
class TWmfBuilder {
  public:
    TWmfBuilder(std::int32_t width, std::int32_t height, bool placeable = true)
        : fWidth(width), fHeight(height), fPlaceable(placeable) {}

    /// A record of 16-bit parameters in file order (coordinates come y first, then x).
    TWmfBuilder& Record(std::uint16_t function, std::initializer_list<std::int32_t> words) {
        fRecords.U32(static_cast<std::uint32_t>(3 + words.size()));
        fRecords.U16(function);
        for (std::int32_t word : words) {
            fRecords.U16(static_cast<std::uint32_t>(word));
        }
        return *this;
    }

    std::vector<std::uint8_t> Bytes() const {
        TByteSink out;
        if (fPlaceable) {
            out.U32(0x9AC6CDD7);
            out.U16(0);
            out.U16(0), out.U16(0), out.U16(fWidth), out.U16(fHeight);
            out.U16(96);
            out.U32(0);
            out.U16(0);
        }
        out.U16(1), out.U16(9), out.U16(0x300);
        out.U32(static_cast<std::uint32_t>((18 + fRecords.Data().size() + 6) / 2));
        out.U16(16), out.U32(0), out.U16(0);
        out.Bytes(fRecords.Data());
        out.U32(3), out.U16(0);
        return out.Data();
    }

  private:
    std::int32_t fWidth;
    std::int32_t fHeight;
    bool fPlaceable;
    TByteSink fRecords;
};

}  // namespace quillmere::testing
