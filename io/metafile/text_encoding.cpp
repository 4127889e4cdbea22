/*
 * Turns the 8-bit and UTF-16 strings of metafile text records into UTF-32, and then into
 * displayable UTF-8. DecodeAnsiText takes one of three paths: the Symbol face goes through a fixed
 * lookup table, other fonts go through an iconv converter for the code page their character set
 * maps to, and if iconv cannot open that page the bytes are read as Latin-1. DecodeUtf16Text joins
 * surrogate pairs and maps the private-use codes of symbol-set fonts back to their 8-bit codes.
 * ToUtf8 is the last step: control characters, and the zeros that unmapped symbol codes become,
 * disappear there, and invalid code points are replaced.
 */
#include "io/metafile/text_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iterator>
#include <vector>

namespace quillmere::metafile {
namespace {

// The character set value that IsSymbolFace, the code page table and the UTF-16 private-use
// mapping all test for.
constexpr std::uint8_t SymbolCharSet = 2;

/// The symbol font's characters 0x20 to 0xFF as Unicode (0 where it has none).
constexpr char32_t SymbolToUnicode[224] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B,
    0x002C, 0x2212, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A,
    0x039B, 0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B,
    0x2234, 0x005D, 0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA,
    0x03BB, 0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B,
    0x007C, 0x007D, 0x223C, 0,
    // 0x80 and 0x90 are unused
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
    0x2190, 0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284,
    0x2282, 0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4,
    0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3,
    0x23A7, 0x23A8, 0x23A9, 0x23AA,
    // 0xF0
    0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6,
    0x23AB, 0x23AC, 0x23AD, 0};

/// The Unicode character a code of the Symbol face shows; 0 (dropped) for codes it leaves empty.
char32_t FromSymbol(std::uint32_t code) {
    // Codes below 0x20 and above 0xFF fall outside the table and pass through unchanged; inside
    // it, code 0x20 is index 0.
    if (code < 0x20 || code > 0xFF) {
        return code;
    }
    return SymbolToUnicode[code - 0x20];
}

struct TCodePage {
    std::uint8_t fCharSet;
    const char* fName;  // as iconv knows it
};

/// The code page of each font character set but the default one's.
constexpr TCodePage CodePages[] = {
    {SymbolCharSet, "ISO-8859-1"},  // the dingbat faces: their codes shown as they are
    {77, "MACINTOSH"},
    {128, "CP932"},  // Shift JIS
    {129, "CP949"},  // Hangul
    {130, "JOHAB"},
    {134, "CP936"},  // GB 2312
    {136, "BIG5"},
    {161, "CP1253"},  // Greek
    {162, "CP1254"},  // Turkish
    {163, "CP1258"},  // Vietnamese
    {177, "CP1255"},  // Hebrew
    {178, "CP1256"},  // Arabic
    {186, "CP1257"},  // Baltic
    {204, "CP1251"},  // Cyrillic
    {222, "CP874"},   // Thai
    {238, "CP1250"},  // Central European
    {255, "CP437"},   // OEM
};
constexpr const char* DefaultCodePage = "CP1252";

// Linear search of CodePages; any character set not listed there, 0 among them, gets
// DefaultCodePage.
const char* CodePageOf(std::uint8_t charSet) {
    const auto* found =
        std::find_if(std::begin(CodePages), std::end(CodePages),
                     [charSet](const TCodePage& page) { return page.fCharSet == charSet; });
    return found != std::end(CodePages) ? found->fName : DefaultCodePage;
}

/// Owns one iconv conversion.
class TQmIconv {
  public:
    // Converts from `from` to UTF-32LE; a failed open leaves the handle at (iconv_t)-1, which
    // Valid() tests and the destructor skips.
    explicit TQmIconv(const char* from) : fHandle(iconv_open("UTF-32LE", from)) {}
    ~TQmIconv() {
        if (Valid()) {
            iconv_close(fHandle);
        }
    }
    // Copying is deleted so the handle is closed only once.
    TQmIconv(const TQmIconv&) = delete;
    TQmIconv& operator=(const TQmIconv&) = delete;
    bool Valid() const { return fHandle != reinterpret_cast<iconv_t>(-1); }

    /// Converts all it can; bytes that are no character of the code page become '?'.
    std::u32string Convert(const std::uint8_t* bytes, std::size_t count) {
        std::u32string result;
        // iconv takes a non-const char** for its input, so the bytes are first copied into a
        // writable buffer.
        std::vector<char> input(bytes, bytes + count);
        char* in = input.data();
        std::size_t inLeft = count;
        // Each pass fills at most 256 characters; when the buffer runs out, iconv fails with E2BIG
        // and the loop carries on with a fresh buffer.
        while (inLeft > 0) {
            char32_t buffer[256];
            char* out = reinterpret_cast<char*>(buffer);
            std::size_t outLeft = sizeof buffer;
            const std::size_t done = iconv(fHandle, &in, &inLeft, &out, &outLeft);
            const std::size_t produced = (sizeof buffer - outLeft) / sizeof(char32_t);
            for (std::size_t i = 0; i < produced; ++i) {
                const auto* b = reinterpret_cast<const std::uint8_t*>(buffer + i);
                // The output is assembled from little-endian bytes, so the result does not depend
                // on the host's byte order.
                result.push_back(b[0] | (char32_t{b[1]} << 8) | (char32_t{b[2]} << 16) |
                                 (char32_t{b[3]} << 24));
            }
            // errno is consulted only when iconv returned -1; on success the first test already
            // fails.
            if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
                // An invalid or incomplete sequence: show a placeholder and go on after it.
                result.push_back(U'?');
                ++in;
                --inLeft;
                // Calling with null pointers resets the converter's shift state before conversion
                // resumes at the next byte.
                iconv(fHandle, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return result;
    }

  private:
    iconv_t fHandle;
};

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    // Chooses 1 to 4 bytes by range; for U+00E9, 0xC0 | (0xE9 >> 6) gives 0xC3 and 0x80 | (0xE9 &
    // 0x3F) gives 0xA9.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool IsSymbolFace(std::string_view faceName, std::uint8_t charSet) {
    // Compares case-insensitively, so SYMBOL matches; an empty face name counts only with the
    // symbol character set, while a named face in that set that is not Symbol does not count.
    std::string face(faceName);
    std::transform(face.begin(), face.end(), face.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return face == "symbol" || (face.empty() && charSet == SymbolCharSet);
}

std::string ToUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        // Besides the C0 and C1 controls, this drops the 0 that FromSymbol gives for unmapped
        // codes.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            continue;  // control characters show nothing
        }
        // Lone surrogates, such as an unpaired high surrogate left by DecodeUtf16Text, become
        // U+FFFD here.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::u32string DecodeAnsiText(const std::uint8_t* bytes, std::size_t count, std::uint8_t charSet,
                              std::string_view faceName) {
    std::u32string text;
    // The Symbol face bypasses iconv entirely; each byte maps through the table on its own.
    if (IsSymbolFace(faceName, charSet)) {
        for (std::size_t i = 0; i < count; ++i) {
            text.push_back(FromSymbol(bytes[i]));
        }
        return text;
    }
    // A converter is opened on each call and closed when it goes out of scope.
    TQmIconv converter(CodePageOf(charSet));
    if (converter.Valid()) {
        return converter.Convert(bytes, count);
    }
    // Reached only when iconv does not know the code page name.
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(bytes[i]);  // Latin-1 as the last resort
    }
    return text;
}

std::u32string DecodeUtf16Text(const std::uint8_t* bytes, std::size_t units, std::uint8_t charSet,
                               std::string_view faceName) {
    const bool symbol = IsSymbolFace(faceName, charSet);
    std::u32string text;
    // One character per unit is the most there can be, since a surrogate pair collapses into one.
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = bytes[2 * i] | (char32_t{bytes[2 * i + 1]} << 8);
        // A high surrogate is joined only when a following unit exists and is a low surrogate;
        // otherwise it is kept as it is. For 0xD83D then 0xDE00, (0x3D << 10) + 0x200 + 0x10000
        // gives 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const char32_t low = bytes[2 * i + 2] | (char32_t{bytes[2 * i + 3]} << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // For example 0xF041 becomes code 0x41, which the Symbol face then maps through the table
        // while other faces of the set keep it as 0x41.
        if (c >= 0xF020 && c <= 0xF0FF && charSet == SymbolCharSet) {
            // Symbol-set fonts are addressed through the private use area in UTF-16 text.
            c = symbol ? FromSymbol(c - 0xF000) : c - 0xF000;
        } else if (symbol && c < 0x100) {
            // Symbol-face units below 0x100 map through the table as well, whatever the character
            // set.
            c = FromSymbol(c);
        }
        text.push_back(c);
    }
    return text;
}

}  // namespace quillmere::metafile
