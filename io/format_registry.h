#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/file_types.h"

namespace quillmere {

/// One entry of the format registry.
struct TQmFileFormatInfo {
    std::int32_t FileType = qmftNone;
    std::string FullName;
    /// Upper-case extensions without dots, separated by ";".
    std::string Extensions;
    /// Whether the format is listed as readable and writable. A listed format whose reader or
    /// writer this program does not have behaves as one without, at load or save time.
    bool CanRead = false;
    bool CanWrite = false;
};

/// Every format in its fixed registration order; extension look-ups take the first entry that
/// lists an extension. Built on first use, lives to the end of the program.
const std::vector<TQmFileFormatInfo>& QmFormatRegistry();

/// The registry entry of a file type, or nullptr.
const TQmFileFormatInfo* LookUpFormatInfo(std::int32_t fileType);

/// The file type a file name's extension names for loading, 0 when none does.
std::int32_t FileTypeFromExtension(const std::string& fileName);

/// The file type a file name's extension names for saving, 0 when none does.
std::int32_t FileTypeForSaving(const std::string& fileName);

/// Whether the extension (without dot, any case) belongs to the camera raw entry.
bool IsCameraRawExtension(const std::string& extension);

/// The text after the last dot of the file name part, without the dot; empty when none.
std::string ExtensionOf(const std::string& fileName);

}  // namespace quillmere
