#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace quillmere {

/// Replaces `path` with `content` so that a crash leaves either the old file or the new one,
/// never a torn one: the text goes to a temporary file in the same folder, is flushed to disk and
/// renamed over `path`. `beforeReplace` runs between the flush and the rename; if it raises, the
/// old file stays and the temporary file is removed. False when the file could not be written.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& content,
                         const std::function<void()>& beforeReplace = {});

/// The folder that holds the running program, or the current folder when the system cannot
/// tell.
std::filesystem::path ProgramFolder();

}  // namespace quillmere
