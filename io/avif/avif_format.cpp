/*
 * Registers AVIF as a format: files load through the WIC stream loader and save through the AVIF
 * writer, and TakeQuality copies the writer settings into the IO parameters.
 */
#include <algorithm>

#include "io/file_types.h"
#include "io/format_record.h"
#include "io/image_io.h"

namespace quillmere {

extern const TFormatRecord AvifFormat{
    .FileType = qmftAVIF,
    .FullName = "AVIF Image",
    .Extensions = "AVIF",
    .OutputIndex = 10,
    .OutputExtension = ".avif",
    .OutputListText = "AVIF Image (.avif)",
    .Load = [](TImageIO& io, TQmStream& stream,
               const std::string& fileName) { return io.LoadFromStreamWIC(stream, 0, fileName); },
    .Save = [](TImageIO& io, TQmStream& stream) { io.SaveToStreamAVIF(stream); },
    .TakeQuality =
        [](const TWriterSettings& settings, TQmIOParams& params) {
            // The JPEG quality setting serves as the AVIF quality; both values are clamped to the
            // same ranges the writer clamps them to again.
            params.AVIF_Quality = std::clamp(settings.JPEGQuality, 0, 100);
            params.AVIF_Speed = std::clamp(settings.AVIFSpeed, 0, 9);
        },
    .Writer = {.Quality = true, .ColorProfile = true, .Metadata = mkExif},
};

}  // namespace quillmere
