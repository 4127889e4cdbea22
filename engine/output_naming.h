#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/batch_job.h"

namespace quillmere {

/// One entry of the output format list: its list text, the extension the file name gets and the
/// file type the image is written as.
struct TOutputFormat {
    const char* ListText;
    const char* Extension;
    std::int32_t FileType;
};

/// The output formats in list order; the job keeps the index.
extern const std::array<TOutputFormat, 10> OutputFormats;

/// The output format of an index, or nullptr outside the list.
const TOutputFormat* OutputFormatAt(std::int32_t index);

/// The destination path of an item. Keep mode: the source path. New mode: folder, base name and
/// extension from the source or the new-name, new-format and new-folder groups; `counter` and
/// `width` number the name when enumeration is on. Creates the new folder with its parents when
/// missing; a folder that cannot be created shows later as a failed write.
std::string ComposeDestination(const TBatchJob& job, const TSourceItem& item, std::int64_t counter,
                               int width);

/// The temporary file beside a destination: "~$" + its name with the extension replaced by
/// ".tmp".
std::string TemporaryPathFor(const std::string& destination);

/// Number of decimal digits of the last number of a run: start + count - 1.
int EnumerationWidth(std::int64_t start, std::size_t count);

/// The counter in decimal with at least `width` digits, zero-filled.
std::string FormatCounter(std::int64_t counter, int width);

}  // namespace quillmere
