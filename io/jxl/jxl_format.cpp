/*
 * Registers JPEG XL with the format table. The sniffer recognises a file by its first bytes. Load
 * and save go through the image IO with the JPEG XL reader and writer, and JPEG sources can be
 * transcoded. TakeQuality copies quality, the lossless flag and effort from the writer settings
 * into the params, clamped to the same ranges the writer uses.
 */
#include <algorithm>
#include <cstring>

#include "io/file_types.h"
#include "io/format_record.h"
#include "io/image_io.h"
#include "io/jxl/jxl.h"

namespace quillmere {

namespace {

/// A bare codestream (0xFF 0x0A) or the container's signature box.
bool IsJXL(const TFormatHead& head, TQmStream&) {
    constexpr std::uint8_t Container[] = {0,   0,   0,    0x0C, 'J',  'X',
                                          'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    // The bare codestream needs only its two bytes. For the container, Has is checked first so
    // memcmp never reads past the bytes in the head.
    return head.At(0, "\xFF\x0A") ||
           (head.Has(sizeof Container) &&
            std::memcmp(head.Bytes.data(), Container, sizeof Container) == 0);
}

}  // namespace

extern const TFormatRecord JxlFormat{
    .FileType = qmftJXL,
    .FullName = "JPEG XL Image",
    .Extensions = "JXL",
    .OutputIndex = 11,
    .OutputExtension = ".jxl",
    .OutputListText = "JPEG XL Image (.jxl)",
    .Sniff = IsJXL,
    .Load =
        [](TImageIO& io, TQmStream& stream, const std::string& fileName) {
            return io.LoadFromStreamWith(stream, fileName, qmftJXL, ReadJXLStream);
        },
    .Save = [](TImageIO& io, TQmStream& stream) { io.SaveToStreamWith(stream, WriteJXLStream); },
    .Transcode = TranscodeJPEGToJXL,
    .TakeQuality =
        [](const TWriterSettings& settings, TQmIOParams& params) {
            // Quality reuses the JPEG quality setting. Effort is clamped to 1 to 9, the same range
            // the writer clamps to again.
            params.JXL_Quality = std::clamp(settings.JPEGQuality, 0, 100);
            params.JXL_Lossless = settings.JXLLossless;
            params.JXL_Effort = std::clamp(settings.JXLEffort, 1, 9);
        },
    .Writer = {.Quality = true,
               .ColorProfile = true,
               .SixteenBit = true,
               .Metadata = mkExif | mkXmp},
};

}  // namespace quillmere
