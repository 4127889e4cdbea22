#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmere::metafile {

/// Whether text in the face is the Symbol face's, whose codes we turn into the Unicode characters
/// they show. Other faces of the symbol character set (the dingbat faces) have no such table here
/// and keep their codes.
bool IsSymbolFace(std::string_view faceName, std::uint8_t charSet);

/// 8-bit text in the font's character set (a Windows code page, or the Symbol face's codes).
std::u32string DecodeAnsiText(const std::uint8_t* bytes, std::size_t count, std::uint8_t charSet,
                              std::string_view faceName);
/// UTF-16 text; symbol-set fonts' private-use characters map to what they show.
std::u32string DecodeUtf16Text(const std::uint8_t* bytes, std::size_t units, std::uint8_t charSet,
                               std::string_view faceName);

/// Appends the UTF-8 bytes of one character.
void AppendUtf8(std::string& out, char32_t c);

/// UTF-8 of the characters that can be shown: control characters are dropped, and anything
/// outside Unicode becomes the replacement character.
std::string ToUtf8(const std::u32string& text);

}  // namespace quillmere::metafile
