/*
 * Registers PNG with the format table: it is recognised by its signature and probed, loaded and
 * saved through TImageIO. The writer's compression setting is turned into a zlib level and a
 * matching row filter.
 */
#include <algorithm>

#include "io/file_types.h"
#include "io/format_record.h"
#include "io/image_io.h"

namespace quillmere {

namespace {

/// Higher compression levels also try more row filters.
TQmIOPNGFilter FilterFor(std::int32_t compression) {
    // Levels 8 and 9 try every filter, 6 and 7 use Paeth, and 0 to 5 use none; for example, level
    // 7 gives Paeth.
    if (compression >= 8) {
        return qmPNG_FILTER_ALL;
    }
    return compression >= 6 ? qmPNG_FILTER_PAETH : qmPNG_FILTER_NONE;
}

}  // namespace

// The sniff needs more bytes than the 8-byte signature before it compares them.
extern const TFormatRecord PngFormat{
    .FileType = qmftPNG,
    .FullName = "Portable Network Graphics",
    .Extensions = "PNG",
    .OutputIndex = 5,
    .OutputExtension = ".png",
    .OutputListText = "Portable Network Graphics (.png)",
    .Sniff = [](const TFormatHead& head,
                TQmStream&) { return head.Size > 8 && head.At(0, "\x89PNG\r\n\x1a\n"); },
    .Probe = [](TImageIO& io, TQmStream& stream) { return io.ProbeStreamPNG(stream); },
    .Load = [](TImageIO& io, TQmStream& stream,
               const std::string& fileName) { return io.LoadFromStreamPNG(stream, fileName); },
    .Save = [](TImageIO& io, TQmStream& stream) { io.SaveToStreamPNG(stream); },
    .TakeQuality =
        [](const TWriterSettings& settings, TQmIOParams& params) {
            // Out-of-range settings are clamped, so 12 becomes 9 and picks every filter; the
            // filter is derived from the clamped level.
            params.PNG_Compression = std::clamp(settings.PNGCompression, 0, 9);
            params.PNG_Filter = FilterFor(params.PNG_Compression);
        },
    .Writer = {.Compression = true,
               .ColorProfile = true,
               .SixteenBit = true,
               .KeepMode = TKeepModeSwitch::Compression},
};

}  // namespace quillmere
