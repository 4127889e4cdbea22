#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quillmere {

/// Moves `from` to `to`, replacing an existing `to`. Within one file system this is a single
/// rename, so `to` is never seen half-written; across file systems the data is copied to a
/// hidden temporary file in the destination folder, flushed to disk and renamed over `to`.
/// A replaced file's permission bits carry over to the new one. False when the move failed;
/// `from` then still exists and no copy is left behind.
bool MoveFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

/// Replaces `path` with `content` so that a crash leaves either the old file or the new one,
/// never a torn one: the text goes to a temporary file in the same folder, is flushed to disk and
/// renamed over `path`. `beforeReplace` runs between the flush and the rename; if it raises, the
/// old file stays and the temporary file is removed. False when the file could not be written.
bool WriteFileAtomically(const std::filesystem::path& path, const std::string& content,
                         const std::function<void()>& beforeReplace = {});

/// Size of a regular file in bytes, or -1 when there is none of that name.
std::int64_t FileSizeOf(const std::filesystem::path& path);

/// The folder that holds the running program, or the current folder when the system cannot
/// tell.
std::filesystem::path ProgramFolder();

}  // namespace quillmere
