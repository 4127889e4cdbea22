/*
 * Registers WebP as a file type: loading goes through the WIC stream loader, and saving goes
 * through SaveToStreamWebP.
 */
#include <algorithm>

#include "io/file_types.h"
#include "io/format_record.h"
#include "io/image_io.h"

namespace quillmere {

extern const TFormatRecord WebPFormat{
    .FileType = qmftWEBP,
    .FullName = "WebP",
    .Extensions = "WEBP",
    .OutputIndex = 9,
    .OutputExtension = ".webp",
    .OutputListText = "WebP Image (.webp)",
    .Load = [](TImageIO& io, TQmStream& stream,
               const std::string& fileName) { return io.LoadFromStreamWIC(stream, 0, fileName); },
    .Save = [](TImageIO& io, TQmStream& stream) { io.SaveToStreamWebP(stream); },
    .TakeQuality =
        [](const TWriterSettings& settings, TQmIOParams& params) {
            // The WebP quality reuses the JPEG quality setting, clamped to 0..100, and the
            // lossless switch comes straight from the settings.
            params.WebP_Quality = std::clamp(settings.JPEGQuality, 0, 100);
            params.WebP_Lossless = settings.WebPLossless;
        },
    .Writer = {.Quality = true, .ColorProfile = true, .Metadata = mkExif},
};

}  // namespace quillmere
