/*
 * Registers PCX with the format table: the sniffer, the load and save entry points, and a writer
 * that merges alpha onto white.
 */
#include "io/file_types.h"
#include "io/format_record.h"
#include "io/image_io.h"

namespace quillmere {

extern const TFormatRecord PcxFormat{
    .FileType = qmftPCX,
    .FullName = "PaintBrush",
    .Extensions = "PCX",
    .OutputIndex = 3,
    .OutputExtension = ".pcx",
    .OutputListText = "PaintBrush (.pcx)",
    .Sniff =
        [](const TFormatHead& head, TQmStream&) {
            // The sniffer wants more than the 128 header bytes, manufacturer byte 0x0A and a
            // version byte of 5 or less.
            return head.Size > 128 && head.Byte(0) == 0x0A && head.Byte(1) <= 5;
        },
    .Load = [](TImageIO& io, TQmStream& stream,
               const std::string& fileName) { return io.LoadFromStreamPCX(stream, fileName); },
    .Save = [](TImageIO& io, TQmStream& stream) { io.SaveToStreamPCX(stream); },
    .Writer = {.Alpha = TAlphaOutput::MergedOnWhite},
};

}  // namespace quillmere
