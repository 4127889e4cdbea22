/*
 * Lists a folder's image files for a batch. ReadableExtensions gathers lower-case extensions from
 * the registry's readable formats, and HasExtension tests a name against them. ListInto walks one
 * folder: it keeps matching files, counts the rest and records a listing error. It then sorts
 * files and subfolders with NaturalCompare, appends the files and only then recurses into each
 * subfolder. NaturalCompare walks two UTF-8 names, comparing digit runs by value and other code
 * points case-folded.
 */
#include "io/folder_listing.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "io/file_types.h"
#include "io/format_registry.h"

namespace quillmere {

namespace {

namespace fs = std::filesystem;

/// The registry lists some formats as readable that no reader of this program decodes yet;
/// offering those would only give broken pictures and failed items.
std::string Lowered(std::string text) {
    // ASCII letters only; UTF-8 bytes above 0x7F pass unchanged. The unsigned char parameter keeps
    // those bytes from turning negative.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return text;
}

/// The next code point of UTF-8 text at `at`, which moves past it. A byte that starts no valid
/// sequence stands for itself, so that any name still has one fixed order.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The length comes from the lead byte's top bits: 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4. A continuation byte or 0xF8 and above gives 0, so it is taken as a single
    // byte.
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    // A sequence cut off by the end of the text also yields just its lead byte.
    if (length <= 1 || at + length > text.size()) {
        ++at;
        return lead;
    }
    // 0x7F >> length keeps the lead's payload bits. For "é" (C3 A9): 0x03, then (0x03 << 6) | 0x29
    // = 0xE9.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            ++at;
            return lead;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    at += length;
    return code;
}

/// The lower-case letter of a capital of the scripts file names mostly use.
char32_t CaseFolded(char32_t c) {
    // Adding 0x20 maps A to a, À (0xC0) to 0xE0, Greek 0x391 to 0x3B1 and Cyrillic 0x410 to 0x430.
    // 0xD7 is excluded because it is the multiplication sign.
    const bool capital = (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
                         (c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F);
    if (capital) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {  // Cyrillic capitals with their own lower case above 0x450
        return c + 0x50;
    }
    return c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

/// A run of digits at `at` without its leading zeros (one zero stays), moving past it.
std::string_view DigitRun(std::string_view text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    std::string_view digits = text.substr(start, at - start);
    // "007" becomes "7" and "000" becomes "0", so "img007" and "img7" compare equal here.
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return digits;
}

bool IsHidden(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + '/' + name;
}

void ListInto(const std::string& folder, const std::vector<std::string>& extensions, bool recursive,
              TFolderListing& listing) {
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // increment(error) stops the loop on a failure without throwing, and entries already taken are
    // kept. If the folder cannot be opened at all, the loop never runs.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        if (IsHidden(entry.path())) {
            continue;
        }
        // A failed type query answers false, so such an entry is neither listed nor counted.
        std::error_code ignored;
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(ignored)) {
            if (HasExtension(name, extensions)) {
                files.push_back(name);
            } else {
                ++listing.OtherFiles;
            }
        } else if (recursive && !entry.is_symlink(ignored) && entry.is_directory(ignored)) {
            subfolders.push_back(name);
        }
    }
    if (error) {
        listing.Unreadable.push_back(folder + ": " + error.message());
    }
    // Names that compare equal naturally ("a.jpg", "A.jpg") still get one fixed order.
    const auto naturally = [](const std::string& a, const std::string& b) {
        const int order = NaturalCompare(a, b);
        // A byte-order tie-break keeps the sort strictly ordered: "A.jpg" (0x41) comes before
        // "a.jpg".
        return order != 0 ? order < 0 : a < b;
    };
    std::sort(files.begin(), files.end(), naturally);
    std::sort(subfolders.begin(), subfolders.end(), naturally);
    for (const std::string& name : files) {
        listing.Images.push_back(Joined(folder, name));
    }
    for (const std::string& name : subfolders) {
        ListInto(Joined(folder, name), extensions, recursive, listing);
    }
}

}  // namespace

std::vector<std::string> ReadableExtensions() {
    std::vector<std::string> extensions;
    for (const TFormatRecord* format : FormatRecords()) {
        if (!format->CanRead()) {
            continue;
        }
        const std::string list = format->Extensions;
        std::size_t start = 0;
        // `<=` makes the piece after the last ';' get visited. Empty pieces and extensions already
        // seen are skipped, so "JPG;JPEG" yields "jpg" and "jpeg" in first-seen order.
        while (start <= list.size()) {
            std::size_t end = list.find(';', start);
            end = end == std::string::npos ? list.size() : end;
            const std::string extension = Lowered(list.substr(start, end - start));
            if (!extension.empty() &&
                std::find(extensions.begin(), extensions.end(), extension) == extensions.end()) {
                extensions.push_back(extension);
            }
            start = end + 1;
        }
    }
    return extensions;
}

bool HasExtension(const std::string& path, const std::vector<std::string>& extensions) {
    const std::string name = fs::path(path).filename().string();
    // The last dot wins: "a.tar.gz" gives "gz", and a name without a dot matches nothing.
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) {
        return false;
    }
    const std::string extension = Lowered(name.substr(dot + 1));
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

int NaturalCompare(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Leading zeros aside, the longer run of digits is the larger number.
            const std::string_view digitsA = DigitRun(a, i);
            const std::string_view digitsB = DigitRun(b, j);
            // Without leading zeros, the longer run is the larger number, and runs of equal length
            // compare digit by digit.
            if (digitsA.size() != digitsB.size()) {
                return digitsA.size() < digitsB.size() ? -1 : 1;
            }
            if (const int order = digitsA.compare(digitsB); order != 0) {
                return order < 0 ? -1 : 1;
            }
            continue;
        }
        // A digit against a letter compares code points, so '0'..'9' (0x30–0x39) sort before
        // letters.
        const char32_t lowerA = CaseFolded(NextCodePoint(a, i));
        const char32_t lowerB = CaseFolded(NextCodePoint(b, j));
        if (lowerA != lowerB) {
            return lowerA < lowerB ? -1 : 1;
        }
    }
    // When one name is a prefix of the other, the shorter comes first: "img" against "img1" gives
    // 0 - 1 = -1.
    return (a.size() > i) - (b.size() > j);
}

TFolderListing ListImageFiles(const std::string& folder, const std::vector<std::string>& extensions,
                              bool recursive) {
    TFolderListing listing;
    ListInto(folder, extensions, recursive, listing);
    return listing;
}

}  // namespace quillmere
