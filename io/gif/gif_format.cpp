/*
 * Registers GIF: recognised by a head of more than 13 bytes starting with "GIF", loaded and saved
 * through TImageIO's GIF methods, and offered at output index 1 as a writer of several images.
 */
#include "io/file_types.h"
#include "io/format_record.h"
#include "io/image_io.h"

namespace quillmere {

extern const TFormatRecord GifFormat{
    .FileType = qmftGIF,
    .FullName = "GIF Image",
    .Extensions = "GIF",
    .OutputIndex = 1,
    .OutputExtension = ".gif",
    .OutputListText = "GIF Image (.gif)",
    .ReadsSeveralImages = true,
    .Sniff = [](const TFormatHead& head,
                TQmStream&) { return head.Size > 13 && head.At(0, "GIF"); },
    .Load =
        [](TImageIO& io, TQmStream& stream, const std::string& fileName) {
            io.LoadFromStreamGIF(stream, fileName);
            return !io.Aborting();
        },
    .Save = [](TImageIO& io, TQmStream& stream) { io.SaveToStreamGIF(stream); },
    .Writer = {.SeveralImages = true},
};

}  // namespace quillmere
