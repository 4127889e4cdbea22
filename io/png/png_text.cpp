/*
 * Converts text between Latin-1 and UTF-8: each Latin-1 byte becomes one or two UTF-8 bytes, and
 * the reverse accepts only ASCII and the two-byte sequences for U+0080 to U+00FF.
 */
#include "io/png/png_text.h"

namespace quillmere {

std::string Latin1ToUtf8(const char* text) {
    std::string result;
    // A null pointer gives an empty string.
    for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x80) {
            result += static_cast<char>(byte);
        } else {
            // Example: byte 0xE9 becomes 0xC3 then 0xA9.
            result += static_cast<char>(0xC0 | (byte >> 6));
            result += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return result;
}

std::optional<std::string> Utf8ToLatin1(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            result += static_cast<char>(byte);
            continue;
        }
        // Only two-byte sequences for U+0080..U+00FF map to Latin-1.
        if ((byte == 0xC2 || byte == 0xC3) && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if ((next & 0xC0) == 0x80) {
                result += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
                ++i;
                continue;
            }
        }
        // Any other byte, such as a three-byte lead or a lone continuation byte, rejects the whole
        // text.
        return std::nullopt;
    }
    return result;
}

}  // namespace quillmere
