/*
 * Encodes bytes as ASCII85 text into a byte sink. Ascii85Encode cuts the data into big-endian
 * 4-byte groups. TAscii85Writer turns each group into base-85 characters and counts the characters
 * on the current line to know when to break it.
 */
#include "io/codecs/ascii85.h"

namespace quillmere {

namespace {

constexpr std::int32_t MaxLineLength = 74;

/// Writes characters and breaks the lines.
class TAscii85Writer {
  public:
    explicit TAscii85Writer(TQmByteSink& sink) : fSink(sink) {}

    /// Writes the first `count` of the five characters of the 32-bit group `value`.
    void PutGroup(std::uint32_t value, std::int32_t count) {
        char digits[5];
        // Digits come out least significant first, so the array is filled from the right; an
        // all-zero group gives five "!" characters, with no shorthand.
        for (std::int32_t i = 4; i >= 0; --i) {
            digits[i] = static_cast<char>('!' + value % 85);
            value /= 85;
        }
        for (std::int32_t i = 0; i < count; ++i) {
            PutCharacter(static_cast<std::uint8_t>(digits[i]));
        }
    }

    void End() {
        fSink.Put('~');
        fSink.Put('>');
        fSink.Put('\r');
        fSink.Put('\n');
    }

  private:
    void PutCharacter(std::uint8_t character) {
        fSink.Put(character);
        if (++fLineLength > MaxLineLength) {
            fSink.Put('\r');
            fSink.Put('\n');
            fLineLength = 0;
        }
    }

    TQmByteSink& fSink;
    std::int32_t fLineLength = 0;
};

std::uint32_t BigEndianGroup(std::span<const std::uint8_t> bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // A short last group is padded with zero bytes: the two bytes 0x41 0x42 read as
        // 0x41420000, and only the first three digits are written.
        value = (value << 8) | (i < bytes.size() ? bytes[i] : 0u);
    }
    return value;
}

}  // namespace

void Ascii85Encode(std::span<const std::uint8_t> data, TQmByteSink& sink) {
    TAscii85Writer writer(sink);
    while (data.size() >= 4) {
        writer.PutGroup(BigEndianGroup(data), 5);
        data = data.subspan(4);
    }
    if (!data.empty()) {
        writer.PutGroup(BigEndianGroup(data), static_cast<std::int32_t>(data.size()) + 1);
    }
    writer.End();
}

}  // namespace quillmere
