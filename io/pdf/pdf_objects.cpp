/*
 * Writes the PDF value classes in PDF syntax through TQmPDFOutput, which passes bytes on to a
 * stream and records any short write. Arrays, dictionaries and streams own their children and
 * write them recursively. A reference writes only the object number its target had when the
 * reference was built. Text that is not plain ASCII is decoded from UTF-8 and written as UTF-16BE
 * before it is escaped.
 */
#include "io/pdf/pdf_objects.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quillmere {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// Decodes UTF-8; a byte that does not start a valid sequence stands for U+FFFD.
std::vector<char32_t> DecodeUtf8(std::string_view text) {
    std::vector<char32_t> codePoints;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the number of continuation bytes: 0xxxxxxx none,
        // 110xxxxx one, 1110xxxx two, 11110xxx three. Any other lead, including a stray
        // continuation byte 10xxxxxx, gets -1 and is replaced.
        const int extra = lead < 0x80           ? 0
                          : (lead >> 5) == 0x06 ? 1
                          : (lead >> 4) == 0x0E ? 2
                          : (lead >> 3) == 0x1E ? 3
                                                : -1;
        // Keeps only the payload bits of the lead byte, masking with 0x7F, 0x1F, 0x0F and 0x07 for
        // 0 to 3 continuation bytes. For "é" (C3 A9) the lead gives 0x03, and the loop then makes
        // (0x03 << 6) | 0x29 = 0xE9.
        char32_t value = lead & (0x7F >> std::max(extra, 0) >> (extra > 0 ? 1 : 0));
        // The whole sequence must fit before the end of the text, so a sequence cut off at the end
        // counts as invalid.
        bool valid = extra >= 0 && i + static_cast<std::size_t>(std::max(extra, 0)) < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        // Values past U+10FFFF and surrogate values also become U+FFFD. On any failure only one
        // byte is consumed, so decoding starts again at the next byte.
        if (!valid || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            codePoints.push_back(0xFFFD);
            ++i;
            continue;
        }
        codePoints.push_back(value);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return codePoints;
}

/// The bytes of the string: as they are for ASCII text, else UTF-16BE after a byte order mark.
std::string StringBytes(const std::string& text) {
    if (IsAscii(text)) {
        return text;
    }
    std::string bytes = "\xFE\xFF";
    const auto putUnit = [&bytes](char32_t unit) {
        bytes.push_back(static_cast<char>(unit >> 8));
        bytes.push_back(static_cast<char>(unit & 0xFF));
    };
    for (const char32_t codePoint : DecodeUtf8(text)) {
        if (codePoint >= 0x10000) {
            // A code point above U+FFFF becomes a surrogate pair. U+1F600 minus 0x10000 is 0xF600,
            // which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            putUnit(0xD800 + ((codePoint - 0x10000) >> 10));
            putUnit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            putUnit(codePoint);
        }
    }
    return bytes;
}

}  // namespace

void TQmPDFOutput::Write(std::span<const std::uint8_t> bytes) {
    const auto count = static_cast<std::int64_t>(bytes.size());
    // A short write does not stop later writes; the flag stays set so the caller can check Failed
    // once at the end.
    if (fStream.Write(bytes.data(), count) != count) {
        fFailed = true;
    }
}

std::string FormatPDFReal(double value) {
    char buffer[64];
    // The bound of 1e15 keeps the cast to int64 in range. 595.0 is written as "595", 297.25 as
    // "297.25" and -0.5 as "-0.50".
    const bool integral = std::trunc(value) == value && std::fabs(value) < 1e15;
    const auto result =
        integral
            ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value))
            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

void TQmPDFRefObject::WriteTo(TQmPDFOutput& out) const {
    // The number was taken when the reference was built, so the target must already have been
    // added to a builder; otherwise this writes "0 0 R".
    out.Write(std::to_string(fTarget) + " 0 R");
}

void TQmPDFIntegerObject::WriteTo(TQmPDFOutput& out) const {
    out.Write(std::to_string(fValue));
}

void TQmPDFRealObject::WriteTo(TQmPDFOutput& out) const {
    out.Write(FormatPDFReal(fValue));
}

void TQmPDFBooleanObject::WriteTo(TQmPDFOutput& out) const {
    out.Write(fValue ? "true" : "false");
}

void TQmPDFStringObject::WriteTo(TQmPDFOutput& out) const {
    std::string literal = "(";
    // Escaping runs over the encoded bytes, so a UTF-16 byte that equals '(', ')', '\\' or CR is
    // escaped too, which keeps the parentheses balanced.
    for (const char c : StringBytes(fText)) {
        if (c == '(' || c == ')' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (c == '\r') {
            // A bare carriage return inside a string is read as a line feed.
            literal += "\\r";
        } else {
            literal += c;
        }
    }
    literal += ')';
    out.Write(literal);
}

void TQmPDFNameObject::WriteTo(TQmPDFOutput& out) const {
    std::string text = "/";
    for (const char c : fName) {
        const auto byte = static_cast<unsigned char>(c);
        const bool delimiter = std::string_view("#()<>[]{}/%").find(c) != std::string_view::npos;
        // Space, control bytes, bytes at or above 0x7F and the delimiters are hex-escaped: "A B"
        // becomes "/A#20B" and UTF-8 "é" becomes "/#C3#A9".
        if (byte < '!' || byte > '~' || delimiter) {
            text += '#';
            text += HexDigits[byte >> 4];
            text += HexDigits[byte & 0x0F];
        } else {
            text += c;
        }
    }
    out.Write(text);
}

void TQmPDFArrayObject::WriteTo(TQmPDFOutput& out) const {
    out.Write("[");
    for (const TQmPDFObjectPtr& element : fElements) {
        element->WriteTo(out);
        out.Write(" ");
    }
    out.Write("]");
}

TQmPDFArrayObject& TQmPDFArrayObject::Add(TQmPDFObjectPtr element) {
    fElements.push_back(std::move(element));
    return *this;
}

void TQmPDFDictionaryObject::WriteTo(TQmPDFOutput& out) const {
    out.Write("<< ");
    WriteEntries(out);
    out.Write(">>");
}

void TQmPDFDictionaryObject::WriteEntries(TQmPDFOutput& out) const {
    for (const auto& [key, value] : fEntries) {
        // Keys go through the name writer, so they get the same escaping as name values.
        TQmPDFNameObject(key).WriteTo(out);
        out.Write(" ");
        value->WriteTo(out);
        out.Write("\n");
    }
}

TQmPDFDictionaryObject& TQmPDFDictionaryObject::Set(const std::string& key, TQmPDFObjectPtr value) {
    const auto existing = std::find_if(fEntries.begin(), fEntries.end(),
                                       [&key](const auto& entry) { return entry.first == key; });
    if (existing != fEntries.end()) {
        existing->second = std::move(value);
    } else {
        fEntries.emplace_back(key, std::move(value));
    }
    return *this;
}

TQmPDFObject* TQmPDFDictionaryObject::Get(const std::string& key) const {
    const auto found = std::find_if(fEntries.begin(), fEntries.end(),
                                    [&key](const auto& entry) { return entry.first == key; });
    return found != fEntries.end() ? found->second.get() : nullptr;
}

void TQmPDFStreamObject::WriteTo(TQmPDFOutput& out) const {
    out.Write("<< ");
    WriteEntries(out);
    // /Length is computed from the data when the stream is written, so it matches the bytes that
    // follow. The newline before "endstream" is not counted in it.
    out.Write("/Length " + std::to_string(fData.size()) + "\n>>");
    out.Write("\nstream\n");
    out.Write(fData);
    out.Write("\nendstream");
}

TQmPDFObjectPtr PDFInteger(std::int64_t value) {
    return std::make_unique<TQmPDFIntegerObject>(value);
}

TQmPDFObjectPtr PDFReal(double value) {
    return std::make_unique<TQmPDFRealObject>(value);
}

TQmPDFObjectPtr PDFBoolean(bool value) {
    return std::make_unique<TQmPDFBooleanObject>(value);
}

TQmPDFObjectPtr PDFName(std::string name) {
    return std::make_unique<TQmPDFNameObject>(std::move(name));
}

TQmPDFObjectPtr PDFString(std::string text) {
    return std::make_unique<TQmPDFStringObject>(std::move(text));
}

TQmPDFObjectPtr PDFRef(const TQmPDFObject& target) {
    return std::make_unique<TQmPDFRefObject>(target);
}

}  // namespace quillmere
