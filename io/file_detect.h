#pragma once

#include <cstdint>
#include <string>

#include "io/stream.h"

namespace quillmere {

/// The file type the stream's content shows, 0 when none is recognised. The stream's position is
/// restored; a read or parse failure inside detection answers 0 rather than raising.
std::int32_t DetectFileType(TQmStream& stream);

/// DetectFileType on a file, then corrected by the file's extension: a camera raw extension
/// turns TIFF into camera raw. A file that cannot be opened answers 0.
std::int32_t DetectFileType(const std::string& fileName);

}  // namespace quillmere
