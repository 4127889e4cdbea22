#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/file_types.h"
#include "io/format_record.h"

namespace quillmere {

/// Every format the program knows, in the order their content is recognised in (the formats
/// the platform decoders recognise come after all others). Extension look-ups take the first
/// record that lists an extension; no extension is listed twice.
std::span<const TFormatRecord* const> FormatRecords();

/// The record of a file type, or nullptr.
const TFormatRecord* FormatRecordOf(std::int32_t fileType);

/// The formats offered as output, in the order of their stored index.
const std::vector<const TFormatRecord*>& OutputFormatList();

/// The output format of a stored index, or nullptr outside the list.
const TFormatRecord* OutputFormatAt(std::int32_t index);

/// The --format words of the output list in its order ("pdf|gif|jpg|..."): each format's output
/// extension without the dot.
const std::string& OutputFormatWords();

/// The file type a file name's extension names for loading, 0 when none does.
std::int32_t FileTypeFromExtension(const std::string& fileName);

/// The file type a file name's extension names for saving, 0 when none does.
std::int32_t FileTypeForSaving(const std::string& fileName);

/// Whether the extension (without dot, any case) belongs to the camera raw record.
bool IsCameraRawExtension(const std::string& extension);

/// The text after the last dot of the file name part, without the dot; empty when none.
std::string ExtensionOf(const std::string& fileName);

/// Whether `list` ("JPEG;JPG;...") holds the upper-case extension.
bool ExtensionListContains(const char* list, const std::string& upperExtension);

/// A choice of a table by its stored index, an index outside the table taken as the nearest end.
template <typename T, std::size_t N>
T ChoiceAt(const T (&table)[N], std::int32_t index) {
    return table[index < 0 ? 0 : (static_cast<std::size_t>(index) >= N ? N - 1 : index)];
}

}  // namespace quillmere
