#include "io/byte_order.h"
#include "io/file_types.h"
#include "io/format_record.h"
#include "io/image_io.h"

namespace quillmere {

namespace {

/// An icon directory: reserved 0, type 1, at least one entry, and every entry with reserved
/// byte 0, a non-empty image and an image offset past that entry.
bool IsIcon(const TFormatHead& head, TQmStream& stream) {
    const std::uint16_t count = head.LE16(4);
    if (head.Size < 23 || head.LE16(0) != 0 || head.LE16(2) != 1 || count == 0) {
        return false;
    }
    stream.Seek(6);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t entry[16];
        if (!stream.ReadExact(entry, sizeof entry)) {
            return false;
        }
        const std::uint32_t entryEnd = 6 + 16 * (i + 1);
        if (entry[3] != 0 || GetLE32(entry + 8) == 0 || GetLE32(entry + 12) < entryEnd) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern const TFormatRecord IconFormat{
    .FileType = qmftICO,
    .FullName = "Windows Icon",
    .Extensions = "ICO",
    .Sniff = IsIcon,
    .Load = [](TImageIO& io, TQmStream& stream,
               const std::string& fileName) { return io.LoadFromStreamICO(stream, fileName); },
};

// Cursors are named so that their files can be told apart; they are neither read nor written.
extern const TFormatRecord CursorFormat{
    .FileType = qmftCUR,
    .FullName = "Windows Cursor",
    .Extensions = "CUR",
};

}  // namespace quillmere
