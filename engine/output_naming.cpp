/*
 * Turns a batch job's destination settings and one source item into the path its result is written
 * to, and checks the job's name values before a run. ComposeName rewrites the base name and
 * extension that SplitPath takes from the source. DestinationPath joins them with the source
 * folder or with the one NewFolderOf gives, and ComposeDestination creates that folder first.
 * DestinationNameProblem composes each item's name to find one that would be empty, while
 * EnumerationWidth and FormatCounter make the zero-filled numbers.
 */
#include "engine/output_naming.h"

#include <filesystem>

#include "io/format_registry.h"

namespace quillmere {

namespace {

/// Folder (with its trailing delimiter), base name and extension (with its dot) of a path.
struct TPathParts {
    std::string Folder;
    std::string Base;
    std::string Extension;
};

/// Splits at the last delimiter and the last dot of the name. A name without a dot has no
/// extension; a name whose only dot is its first character is all extension.
TPathParts SplitPath(const std::string& path) {
    // Only '/' splits folders, so a backslash stays part of the name. Example: "a/b.tar.gz" gives
    // "a/", "b.tar" and ".gz"; "a/.cfg" gives "a/", an empty base and ".cfg".
    const std::size_t slash = path.find_last_of('/');
    TPathParts parts;
    parts.Folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    parts.Base = dot == std::string::npos ? name : name.substr(0, dot);
    parts.Extension = dot == std::string::npos ? std::string() : name.substr(dot);
    return parts;
}

// An empty folder stays empty, which keeps a bare name in the current folder; "out" becomes
// "out/", and "out/" is returned unchanged.
std::string WithTrailingDelimiter(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

/// Base name and extension of an item's destination; the folder is the source's.
TPathParts ComposeName(const TBatchJob& job, const TSourceItem& item, std::int64_t counter,
                       int width) {
    const TDestinationSettings& destination = job.Destination;
    // A clipboard item starts from empty parts, so only the name and format groups can give it a
    // name.
    TPathParts parts = item.IsClipboard() ? TPathParts{} : SplitPath(item.FileName);
    // The new name comes first, then the added string, then separator and counter. Example: source
    // "p/img.png", new name "photo", "_web" added behind, separator "-", counter 7 and width 3
    // give base "photo_web-007" with extension ".png".
    if (destination.NewFilename()) {
        if (destination.NewName()) {
            parts.Base = destination.NewNameValue;
        }
        if (destination.AddString()) {
            parts.Base = destination.AddStringFront ? destination.AddStringValue + parts.Base
                                                    : parts.Base + destination.AddStringValue;
        }
        if (destination.Enumerate()) {
            parts.Base += destination.EnumerateSeparator + FormatCounter(counter, width);
        }
    }
    if (destination.NewExtension) {
        if (const TFormatRecord* format = OutputFormatAt(destination.FormatIndex)) {
            parts.Extension = format->OutputExtension;
        }
    }
    return parts;
}

// Returns the first fault, path separators before control characters. Bytes from 0x80 up pass,
// since the unsigned cast keeps them above 0x20.
std::optional<std::string> NameValueFault(const std::string& value) {
    if (value.find_first_of("/\\") != std::string::npos) {
        return "contains a path separator";
    }
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return "contains a control character";
        }
    }
    return std::nullopt;
}

bool IsNoName(const std::string& name) {
    return name.empty() || name == "." || name == "..";
}

}  // namespace

std::string NewFolderOf(const TBatchJob& job, const TSourceItem& item) {
    const TDestinationSettings& destination = job.Destination;
    if (destination.KeepMode || !destination.NewFolder) {
        return {};
    }
    // An empty folder text means the current folder (a literal reading would put the files at
    // the root of the file system).
    const std::string folder = destination.NewFolderValue.empty()
                                   ? std::string()
                                   : WithTrailingDelimiter(destination.NewFolderValue);
    if (item.Subfolder.empty()) {
        return folder;
    }
    // Example: folder "out" with subfolder "trip" gives "out/trip/"; an empty folder text with the
    // same subfolder gives "./trip/".
    return (folder.empty() ? std::string("./") : folder) + WithTrailingDelimiter(item.Subfolder);
}

std::string DestinationPath(const TBatchJob& job, const TSourceItem& item, std::int64_t counter,
                            int width) {
    if (job.Destination.KeepMode) {
        return item.FileName;
    }
    TPathParts parts = ComposeName(job, item, counter, width);
    // The source folder is replaced even when NewFolderOf is empty, so an empty folder text
    // without a subfolder writes into the current folder.
    if (job.Destination.NewFolder) {
        parts.Folder = NewFolderOf(job, item);
    }
    return WithTrailingDelimiter(parts.Folder) + parts.Base + parts.Extension;
}

std::string ComposeDestination(const TBatchJob& job, const TSourceItem& item, std::int64_t counter,
                               int width) {
    // Only a non-empty new folder is created; a failure to create it goes into the error code
    // rather than being thrown.
    if (const std::string folder = NewFolderOf(job, item); !folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    return DestinationPath(job, item, counter, width);
}

std::optional<TNameProblem> DestinationNameProblem(const TBatchJob& job) {
    const TDestinationSettings& destination = job.Destination;
    if (destination.KeepMode || !destination.NewFilename()) {
        return std::nullopt;
    }
    const struct {
        bool InUse;
        const char* Key;
        const std::string& Value;
    } values[] = {
        {destination.NewName(), "DestinationNewFilenameNewValue", destination.NewNameValue},
        {destination.AddString(), "DestinationNewFilenameAddValue", destination.AddStringValue},
        {destination.Enumerate(), "DestinationNewFilenameEnumerateSeparator",
         destination.EnumerateSeparator},
    };
    for (const auto& value : values) {
        if (!value.InUse) {
            continue;
        }
        if (const std::optional<std::string> fault = NameValueFault(value.Value)) {
            return TNameProblem{value.Key, value.Value, *fault};
        }
    }
    // Checked apart from the composed names, which can still pass: new name "." with source
    // "a.jpg" composes "..jpg", which IsNoName accepts.
    if (destination.NewName() &&
        (destination.NewNameValue == "." || destination.NewNameValue == "..")) {
        return TNameProblem{values[0].Key, destination.NewNameValue, "is not a file name"};
    }
    for (const TSourceItem& item : job.Items) {
        // Any counter gives the same verdict here, as enumeration always adds at least one digit.
        const TPathParts parts = ComposeName(job, item, 1, 1);
        if (IsNoName(parts.Base + parts.Extension)) {
            const auto& culprit = destination.AddString() ? values[1] : values[0];
            return TNameProblem{culprit.Key, culprit.Value, "leaves a file without a name"};
        }
    }
    return std::nullopt;
}

// Example: start 1 and count 120 end at 120, giving 3. A last number below 10, negatives included,
// gives 1.
int EnumerationWidth(std::int64_t start, std::size_t count) {
    std::int64_t last = start + static_cast<std::int64_t>(count) - 1;
    int digits = 1;
    while (last >= 10) {
        last /= 10;
        ++digits;
    }
    return digits;
}

// Example: 7 at width 3 gives "007" and -7 gives "-007"; the sign stands outside the width.
std::string FormatCounter(std::int64_t counter, int width) {
    std::string digits = std::to_string(counter < 0 ? -counter : counter);
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return counter < 0 ? "-" + digits : digits;
}

}  // namespace quillmere
