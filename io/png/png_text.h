#pragma once

#include <optional>
#include <string>

namespace quillmere {

/// PNG tEXt chunks hold Latin-1; the parameters hold UTF-8.
std::string Latin1ToUtf8(const char* text);
/// The text in Latin-1, or nothing when it has a character Latin-1 lacks (or is not UTF-8).
std::optional<std::string> Utf8ToLatin1(const std::string& text);

}  // namespace quillmere
