/*
 * Describes PostScript to the format registry: files match the PS and EPS extensions, saving calls
 * TImageIO::SaveToStreamPS, output is named .eps, and alpha is merged onto white.
 */
#include "io/file_types.h"
#include "io/format_record.h"
#include "io/image_io.h"

namespace quillmere {

extern const TFormatRecord PostScriptFormat{
    .FileType = qmftPS,
    .FullName = "PostScript",
    .Extensions = "PS;EPS",
    .OutputIndex = 6,
    .OutputExtension = ".eps",
    .OutputListText = "PostScript (.eps)",
    .Save = [](TImageIO& io, TQmStream& stream) { io.SaveToStreamPS(stream); },
    .Writer = {.Alpha = TAlphaOutput::MergedOnWhite},
};

}  // namespace quillmere
