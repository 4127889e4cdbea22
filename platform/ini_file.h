#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmere {

/// A read-only INI profile: "[section]" lines and "key=value" lines. Section and key names are
/// compared without regard to ASCII letter case; a value runs to the end of its line with the
/// surrounding blanks removed. The text is taken as UTF-8 (a leading byte-order mark is skipped).
class TQmIniFile {
  public:
    /// An empty profile when the file cannot be read.
    static TQmIniFile Load(const std::filesystem::path& path);
    static TQmIniFile Parse(const std::string& text);

    /// The value of the key, or nothing when the section or the key is missing. When a key
    /// appears twice in a section, the first line counts.
    std::optional<std::string> ReadString(const std::string& section, const std::string& key) const;

    /// The keys of a section with their values, in file order and with the letter case of the
    /// file; a key that appears twice is listed once, with its first value.
    std::vector<std::pair<std::string, std::string>> Section(const std::string& section) const;

  private:
    struct TEntry {
        std::string Section;  // folded to lower case
        std::string Key;
        std::string Value;
    };
    std::vector<TEntry> fEntries;
    // Keys are "section" + '\n' + "key", both folded to lower case.
    std::map<std::string, std::string> fValues;
};

}  // namespace quillmere
