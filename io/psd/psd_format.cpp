/*
 * Registers Photoshop PSD and PSB files. Detection is by signature; loading and saving go through
 * TImageIO. The writer embeds colour profiles and Exif, IPTC and XMP metadata, and merges alpha
 * onto white.
 */
#include "io/file_types.h"
#include "io/format_record.h"
#include "io/image_io.h"

namespace quillmere {

extern const TFormatRecord PsdFormat{
    .FileType = qmftPSD,
    .FullName = "Photoshop PSD",
    .Extensions = "PSD;PSB",
    .OutputIndex = 4,
    .OutputExtension = ".psd",
    .OutputListText = "Photoshop PSD (.psd)",
    // "8BPS" and version 1 (PSD) or 2 (PSB).
    .Sniff =
        [](const TFormatHead& head, TQmStream&) {
            // The size check requires more than the 26-byte header. Bytes 4 and 5 are the
            // big-endian version, so byte 4 must be zero and byte 5 either 1 or 2.
            return head.Size > 26 && head.At(0, "8BPS") && head.Byte(4) == 0 &&
                   (head.Byte(5) == 1 || head.Byte(5) == 2);
        },
    .Load = [](TImageIO& io, TQmStream& stream,
               const std::string& fileName) { return io.LoadFromStreamPSD(stream, fileName); },
    .Save = [](TImageIO& io, TQmStream& stream) { io.SaveToStreamPSD(stream); },
    .Writer = {.ColorProfile = true,
               .Alpha = TAlphaOutput::MergedOnWhite,
               .Metadata = mkExif | mkIptc | mkXmp},
};

}  // namespace quillmere
