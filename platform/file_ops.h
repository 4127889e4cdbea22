#pragma once

#include <cstdint>
#include <filesystem>

namespace quillmere {

/// Moves `from` to `to`, replacing an existing `to`. Within one file system this is a single
/// rename, so `to` is never seen half-written; across file systems the data is copied to a
/// hidden temporary file in the destination folder, flushed to disk and renamed over `to`.
/// A replaced file's permission bits carry over to the new one. False when the move failed;
/// `from` then still exists and no copy is left behind.
bool MoveFileReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

/// Size of a regular file in bytes, or -1 when there is none of that name.
std::int64_t FileSizeOf(const std::filesystem::path& path);

/// The folder that holds the running program, or the current folder when the system cannot
/// tell.
std::filesystem::path ProgramFolder();

}  // namespace quillmere
