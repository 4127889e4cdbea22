/*
 * Converts colours to the settings store's text and back. ColorToText gives a standard colour's
 * name from the table and otherwise "$" with eight hexadecimal digits. TextToColor first compares
 * the text with the table's names, ignoring letter case. It then reads the text as hexadecimal
 * after a leading "$" or as decimal, and refuses any value above 0xFFFFFF.
 */
#include "engine/color_text.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace quillmere {

namespace {

struct TNamedColor {
    const char* Name;
    TColor Value;
};

// The standard colours that have a name of their own, values as 0x00BBGGRR.
constexpr std::array<TNamedColor, 20> NamedColors = {{
    {"clBlack", 0x000000}, {"clMaroon", 0x000080},     {"clGreen", 0x008000},
    {"clOlive", 0x008080}, {"clNavy", 0x800000},       {"clPurple", 0x800080},
    {"clTeal", 0x808000},  {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},   {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},  {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
}};

// Compares the texts character by character, ignoring case, and is true only when both end at the
// same place. "CLRED" matches "clRed"; "clRe" does not, because the name has not reached its end.
bool SameLetters(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

// from_chars must use up the whole text. Empty text, a lone "$", trailing characters and a value
// beyond 64 bits all give nothing.
std::optional<std::uint64_t> ParseNumber(const std::string& digits, int base) {
    std::uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    if (digits.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string ColorToText(TColor color) {
    for (const TNamedColor& named : NamedColors) {
        if (named.Value == color) {
            return named.Name;
        }
    }
    char text[16];
    // 0x123456 is written as "$00123456".
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(color));
    return text;
}

std::optional<TColor> TextToColor(const std::string& text) {
    for (const TNamedColor& named : NamedColors) {
        if (SameLetters(text, named.Name)) {
            return named.Value;
        }
    }
    const bool hex = !text.empty() && text[0] == '$';
    const std::optional<std::uint64_t> value =
        hex ? ParseNumber(text.substr(1), 16) : ParseNumber(text, 10);
    // "$1000000" parses to 0x1000000, which is above 0xFFFFFF, so the text is refused; a decimal
    // text above 16777215 is refused the same way.
    if (!value || *value > 0xFFFFFF) {
        return std::nullopt;
    }
    return static_cast<TColor>(*value);
}

}  // namespace quillmere
