#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/batch_job.h"
// The job's format index is a place in the registry's output list (OutputFormatAt), which is
// what naming, the window and the command line ask for the format's extension and traits.
#include "io/format_registry.h"

namespace quillmere {

/// The destination path of an item. Keep mode: the source path. New mode: folder, base name and
/// extension from the source or the new-name, new-format and new-folder groups (the new folder
/// with the item's subfolder); `counter` and `width` number the name when enumeration is on.
/// Touches nothing on disk.
std::string DestinationPath(const TBatchJob& job, const TSourceItem& item, std::int64_t counter,
                            int width);

/// The folder an item's result goes to in new mode with a new folder: the new folder, then the
/// item's subfolder. Empty where the result goes beside its source.
std::string NewFolderOf(const TBatchJob& job, const TSourceItem& item);

/// DestinationPath, with the new folder created with its parents when missing; a folder that
/// cannot be created shows later as a failed write.
std::string ComposeDestination(const TBatchJob& job, const TSourceItem& item, std::int64_t counter,
                               int width);

/// A name value of the destination that would put a result outside its folder or leave it
/// without a name: the stored name of the value, the value and what is wrong with it.
struct TNameProblem {
    std::string Key;
    std::string Value;
    std::string Reason;
};

/// The first name value in use (new name, added string, enumeration separator) that contains a
/// path separator or a control character, a new name that is "." or "..", or an item whose
/// composed file name would be empty, "." or "..". Every route that fills a job (options, job
/// files, stored settings, the window) goes through this before anything is read or written.
std::optional<TNameProblem> DestinationNameProblem(const TBatchJob& job);

/// Number of decimal digits of the last number of a run: start + count - 1.
int EnumerationWidth(std::int64_t start, std::size_t count);

/// The counter in decimal with at least `width` digits, zero-filled.
std::string FormatCounter(std::int64_t counter, int width);

}  // namespace quillmere
