/*
 * Parses INI text into two views of the same entries: a map keyed by folded section and key for
 * lookups, and a list in file order for listing a section. Parse adds to both only on the first
 * occurrence of a key, so the two always agree. Load reads the whole file and parses it.
 */
#include "platform/ini_file.h"

#include <fstream>
#include <sstream>

namespace quillmere {

namespace {

// Only ASCII capitals change; every other byte, including those of UTF-8 characters, is kept.
std::string FoldCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// A line of only blanks gives an empty string.
std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The newline separator keeps section "ab" with key "c" apart from section "a" with key "bc". It
// cannot occur inside a name, since getline splits lines at newlines.
std::string KeyOf(const std::string& section, const std::string& key) {
    return FoldCase(section) + '\n' + FoldCase(key);
}

}  // namespace

TQmIniFile TQmIniFile::Load(const std::filesystem::path& path) {
    // An unreadable file yields empty text and so an empty profile.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str());
}

TQmIniFile TQmIniFile::Parse(const std::string& text) {
    TQmIniFile ini;
    // Skips a UTF-8 byte-order mark; compare is also fine on text shorter than three bytes.
    std::istringstream lines(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
    std::string section;
    std::string line;
    while (std::getline(lines, line)) {
        const std::string trimmed = Trim(line);
        // A comment is only a line whose first non-blank character is ';'.
        if (trimmed.empty() || trimmed[0] == ';') {
            continue;
        }
        // Keys before any section header belong to the empty section name.
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            section = Trim(trimmed.substr(1, trimmed.size() - 2));
            continue;
        }
        // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c".
        const std::size_t equals = trimmed.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = Trim(trimmed.substr(0, equals));
        const std::string value = Trim(trimmed.substr(equals + 1));
        // emplace never overwrites, so the first value wins. The list keeps the key in the file's
        // letter case.
        if (ini.fValues.emplace(KeyOf(section, key), value).second) {
            ini.fEntries.push_back({FoldCase(section), key, value});
        }
    }
    return ini;
}

std::optional<std::string> TQmIniFile::ReadString(const std::string& section,
                                                  const std::string& key) const {
    const auto found = fValues.find(KeyOf(section, key));
    if (found == fValues.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::pair<std::string, std::string>> TQmIniFile::Section(
    const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    const std::string folded = FoldCase(section);
    for (const TEntry& entry : fEntries) {
        if (entry.Section == folded) {
            entries.emplace_back(entry.Key, entry.Value);
        }
    }
    return entries;
}

}  // namespace quillmere
