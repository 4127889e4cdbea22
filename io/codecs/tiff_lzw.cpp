#include "io/codecs/tiff_lzw.h"

#include <algorithm>
#include <cstring>

#include "io/codecs/lzw_dictionary.h"

namespace quillmere {

namespace {

constexpr std::int32_t ClearCode = 256;
constexpr std::int32_t EndCode = 257;
constexpr std::int32_t FirstFreeCode = 258;
constexpr std::int32_t MinWidth = 9;
constexpr std::int32_t MaxWidth = 12;
// The table is cleared before code 4094 is assigned, so a 12-bit decoder never sees it full.
constexpr std::int32_t ClearAtCode = 4094;

}  // namespace

void TQmTiffLzwEncoderState::StartStrip(TQmByteSink& sink) {
    fInStrip = true;
    fPrefix = -1;
    fWidth = MinWidth;
    Output(ClearCode, sink);
    ResetTable();
}

void TQmTiffLzwEncoderState::ResetTable() {
    fHash.Clear();
    fNextFree = FirstFreeCode;
    fWidth = MinWidth;
}

void TQmTiffLzwEncoderState::Output(std::int32_t code, TQmByteSink& sink) {
    fWriter.Put(static_cast<std::uint32_t>(code), fWidth, sink);
}

// The decoder assigns each code one step after the encoder and widens when the code it will
// assign next reaches 2^width - 1; the encoder therefore widens as soon as its next free code
// reaches 2^width.
void TQmTiffLzwEncoderState::AfterNewCode(TQmByteSink& sink) {
    if (fNextFree == ClearAtCode) {
        Output(ClearCode, sink);
        ResetTable();
    } else if (fNextFree >= (1 << fWidth)) {
        ++fWidth;
    }
}

void TQmTiffLzwEncoderState::EncodeRow(std::span<const std::uint8_t> row, TQmByteSink& sink) {
    if (!fInStrip) {
        StartStrip(sink);
    }
    std::size_t i = 0;
    if (fPrefix < 0 && !row.empty()) {
        fPrefix = row[i++];
    }
    for (; i < row.size(); ++i) {
        const std::uint8_t value = row[i];
        const std::int32_t code = fHash.Find(value, fPrefix);
        if (code >= 0) {
            fPrefix = code;
            continue;
        }
        Output(fPrefix, sink);
        fHash.Insert(value, fPrefix, fNextFree++);
        AfterNewCode(sink);
        fPrefix = value;
    }
}

void TQmTiffLzwEncoderState::FinishStrip(TQmByteSink& sink) {
    if (!fInStrip) {
        StartStrip(sink);
    }
    if (fPrefix >= 0) {
        Output(fPrefix, sink);
        // Reading this last code the decoder still assigns a code and may widen before the end
        // code; follow it.
        if (fNextFree + 1 >= (1 << fWidth) && fWidth < MaxWidth) {
            ++fWidth;
        }
    }
    Output(EndCode, sink);
    fWriter.AlignToByte(sink);
    fInStrip = false;
}

void TiffLzwEncode(std::span<const std::uint8_t> row, TQmByteSink& sink,
                   TQmTiffLzwEncoderState& state) {
    if (row.empty()) {
        state.FinishStrip(sink);
    } else {
        state.EncodeRow(row, sink);
    }
}

namespace {

/// Codes most significant bit first, as TIFF 6.0 writes them.
class TMsbCodeReader {
  public:
    explicit TMsbCodeReader(std::span<const std::uint8_t> data) : fReader(data) {}

    std::int32_t Read(std::int32_t width) {
        if (fReader.BitsLeft() < static_cast<std::uint64_t>(width)) {
            return -1;
        }
        return static_cast<std::int32_t>(fReader.Read(width));
    }
    std::size_t BytesConsumed() const { return fReader.BytesConsumed(); }

  private:
    TQmMsbBitReader fReader;
};

/// Decodes codes into `target`. The decoder widens when the code it assigns next reaches
/// 2^width - earlyChange.
template <typename TCodeReader>
TQmDecodeResult DecodeStrip(TCodeReader& reader, std::int32_t earlyChange,
                            std::span<std::uint8_t> target) {
    TQmLzwDictionary dictionary;
    dictionary.Reset(256);
    std::int32_t width = MinWidth;
    std::int32_t previous = -1;
    std::size_t produced = 0;
    std::uint8_t spill[TQmLzwDictionary::MaxCodes];
    TQmDecodeStatus status = qmdsComplete;

    while (produced < target.size()) {
        const std::int32_t code = reader.Read(width);
        if (code < 0 || code == EndCode) {
            status = qmdsShortData;
            break;
        }
        if (code == ClearCode) {
            dictionary.Reset(256);
            width = MinWidth;
            previous = -1;
            continue;
        }
        if (code > dictionary.NextFree() || (previous < 0 && code >= FirstFreeCode)) {
            status = qmdsInvalid;
            break;
        }
        if (previous >= 0 && !dictionary.IsFull()) {
            const std::int32_t firstOf = code < dictionary.NextFree() ? code : previous;
            dictionary.Add(previous, dictionary.First(firstOf));
            if (dictionary.NextFree() >= (1 << width) - earlyChange && width < MaxWidth) {
                ++width;
            }
        }
        const std::size_t length = static_cast<std::size_t>(dictionary.Length(code));
        if (length <= target.size() - produced) {
            dictionary.Write(code, target.data() + produced);
            produced += length;
        } else {
            dictionary.Write(code, spill);
            std::memcpy(target.data() + produced, spill, target.size() - produced);
            produced = target.size();
        }
        previous = code;
    }
    std::fill(target.begin() + static_cast<std::ptrdiff_t>(produced), target.end(),
              std::uint8_t{0});
    return {status, reader.BytesConsumed(), produced};
}

/// Encoders before TIFF 6.0 packed codes least significant bit first and widened without early
/// change; their strips start with the clear code in that order.
bool IsOldStyle(std::span<const std::uint8_t> strip) {
    return strip.size() >= 2 && strip[0] == 0 && (strip[1] & 1) != 0;
}

}  // namespace

TQmDecodeResult TiffLzwDecode(std::span<const std::uint8_t> strip, std::span<std::uint8_t> target) {
    if (IsOldStyle(strip)) {
        TQmLsbCodeReader reader(strip);
        return DecodeStrip(reader, 0, target);
    }
    TMsbCodeReader reader(strip);
    return DecodeStrip(reader, 1, target);
}

}  // namespace quillmere
