/*
 * Registers BMP, read also from DIB and RLE extensions. Files are recognised by their signature,
 * probed, loaded and saved through TImageIO's BMP routines, and the writer leaves alpha out of the
 * output.
 */
#include "io/bmp/bmp.h"
#include "io/file_types.h"
#include "io/format_record.h"
#include "io/image_io.h"

namespace quillmere {

extern const TFormatRecord BmpFormat{
    .FileType = qmftBMP,
    .FullName = "Windows Bitmap",
    .Extensions = "BMP;DIB;RLE",
    .OutputIndex = 8,
    .OutputExtension = ".bmp",
    .OutputListText = "Windows Bitmap (.bmp)",
    .Sniff = [](const TFormatHead& head, TQmStream&) { return head.Size > 14 && head.At(0, "BM"); },
    .Probe = [](TImageIO& io, TQmStream& stream) { return io.ProbeStreamBMP(stream); },
    .Load = [](TImageIO& io, TQmStream& stream,
               const std::string& fileName) { return io.LoadFromStreamBMP(stream, fileName); },
    .Save = [](TImageIO& io, TQmStream& stream) { io.SaveToStreamBMP(stream); },
    .Writer = {.Alpha = TAlphaOutput::LeftOut},
};

}  // namespace quillmere
