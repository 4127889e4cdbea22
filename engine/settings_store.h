#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/color.h"

namespace quillmere {

/// A whole number as the store writes it: decimal digits with an optional minus sign that make a
/// 32-bit integer; nothing for any other text.
std::optional<std::int32_t> DecimalInteger(std::string_view text);

/// The per-user settings: named values of the types string, integer, flag (1 or 0) and colour
/// (ColorToText). Names are compared without regard to letter case. A store bound to a file
/// reads it once when it is created and rewrites it, atomically, at every write that changes a
/// value, so another program start sees every value written so far and a crash never leaves a
/// torn file. A file that cannot be written is not reported: the settings are a convenience,
/// and no image of a run depends on them. A store without a file keeps its values in memory.
class TSettingsStore {
  public:
    using TValues = std::vector<std::pair<std::string, std::string>>;

    /// A store in memory only.
    TSettingsStore() = default;
    /// A store backed by the INI file `file`, section [Quillmere]; empty when the file is
    /// missing or unreadable.
    static TSettingsStore AtFile(std::filesystem::path file);
    /// The values of section [Quillmere] of `file`, in a store in memory (a job file).
    static TSettingsStore LoadedFrom(const std::filesystem::path& file);
    /// $XDG_CONFIG_HOME/Tervane/Quillmere.ini; ~/.config stands for an unset or relative
    /// XDG_CONFIG_HOME.
    static std::filesystem::path DefaultFile();

    bool Contains(const std::string& name) const;
    std::optional<std::string> ReadString(const std::string& name) const;
    /// Nothing when the value is missing or not a decimal 32-bit integer.
    std::optional<std::int32_t> ReadInteger(const std::string& name) const;
    /// True when the number is not 0; nothing when the value is missing or not a number.
    std::optional<bool> ReadFlag(const std::string& name) const;
    /// Nothing when the value is missing or not a colour text.
    std::optional<TColor> ReadColor(const std::string& name) const;

    void WriteString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, std::int32_t value);
    void WriteFlag(const std::string& name, bool value);
    void WriteColor(const std::string& name, TColor value);

    /// Every value, in the order they were first read or written.
    const TValues& Values() const { return fValues; }
    /// The values as the text of an INI file with the one section [Quillmere].
    std::string ToIniText() const;
    /// Writes the values to `file` atomically; false when that failed.
    bool SaveAs(const std::filesystem::path& file) const;

    /// Holds back the file writes of a group of values (a page's settings) and writes the file
    /// once when the last scope ends.
    class TUpdateScope {
      public:
        explicit TUpdateScope(TSettingsStore& store) : fStore(store) { ++fStore.fDeferDepth; }
        ~TUpdateScope();
        TUpdateScope(const TUpdateScope&) = delete;
        TUpdateScope& operator=(const TUpdateScope&) = delete;

      private:
        TSettingsStore& fStore;
    };

    /// Runs between writing the new file and putting it in place; a test uses it to stand for a
    /// crash at that moment.
    void SetBeforeReplace(std::function<void()> hook) { fBeforeReplace = std::move(hook); }

  private:
    void Set(const std::string& name, std::string value);

    std::filesystem::path fFile;
    TValues fValues;
    std::function<void()> fBeforeReplace;
    int fDeferDepth = 0;
    bool fUnsaved = false;
};

}  // namespace quillmere
