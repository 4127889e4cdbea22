/*
 * Keeps per-user settings as a list of name and value texts from one INI section, with typed reads
 * and writes over them. Reads take the first entry whose name matches without regard to case.
 * Every write turns its value into text and goes through Set, which skips an unchanged value. For
 * a store bound to a file, Set rewrites the whole file at once unless a TUpdateScope is open.
 * Scopes nest through a depth count, and the last one to close writes the file if a write was held
 * back.
 */
#include "engine/settings_store.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "engine/color_text.h"
#include "platform/file_ops.h"
#include "platform/ini_file.h"

namespace quillmere {

namespace {

constexpr const char* SectionName = "Quillmere";

// Lengths must match, as the four-iterator std::equal compares them; letters fold by std::tolower
// on each byte.
bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

/// A line of the file holds one value: line breaks inside a value would cut it.
std::string OneLine(std::string value) {
    // Example: "a\r\nb" becomes "a  b", each break turned into one space.
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return value;
}

}  // namespace

TSettingsStore TSettingsStore::AtFile(std::filesystem::path file) {
    // The values are loaded before the file is bound, so loading marks nothing unsaved and writes
    // nothing.
    TSettingsStore store = LoadedFrom(file);
    store.fFile = std::move(file);
    return store;
}

TSettingsStore TSettingsStore::LoadedFrom(const std::filesystem::path& file) {
    TSettingsStore store;
    store.fValues = TQmIniFile::Load(file).Section(SectionName);
    return store;
}

std::filesystem::path TSettingsStore::DefaultFile() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder;
    // A relative XDG_CONFIG_HOME is ignored; without HOME the folder is "/.config".
    if (configHome != nullptr && std::filesystem::path(configHome).is_absolute()) {
        folder = configHome;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home != nullptr ? home : "/") / ".config";
    }
    return folder / "Tervane" / "Quillmere.ini";
}

bool TSettingsStore::Contains(const std::string& name) const {
    return ReadString(name).has_value();
}

std::optional<std::string> TSettingsStore::ReadString(const std::string& name) const {
    for (const auto& [key, value] : fValues) {
        if (SameName(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> DecimalInteger(std::string_view text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Rejects empty text, a leading '+' or space, trailing characters and values outside 32 bits:
    // "-5" gives -5, while "12px" gives nothing.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> TSettingsStore::ReadInteger(const std::string& name) const {
    const std::optional<std::string> text = ReadString(name);
    return text ? DecimalInteger(*text) : std::nullopt;
}

std::optional<bool> TSettingsStore::ReadFlag(const std::string& name) const {
    const std::optional<std::int32_t> value = ReadInteger(name);
    if (!value) {
        return std::nullopt;
    }
    // "2" reads as true, like "1".
    return *value != 0;
}

std::optional<TColor> TSettingsStore::ReadColor(const std::string& name) const {
    const std::optional<std::string> text = ReadString(name);
    return text ? TextToColor(*text) : std::nullopt;
}

void TSettingsStore::WriteString(const std::string& name, const std::string& value) {
    Set(name, OneLine(value));
}

void TSettingsStore::WriteInteger(const std::string& name, std::int32_t value) {
    Set(name, std::to_string(value));
}

void TSettingsStore::WriteFlag(const std::string& name, bool value) {
    Set(name, value ? "1" : "0");
}

void TSettingsStore::WriteColor(const std::string& name, TColor value) {
    Set(name, ColorToText(value));
}

std::string TSettingsStore::ToIniText() const {
    std::string text = std::string("[") + SectionName + "]\n";
    for (const auto& [name, value] : fValues) {
        text += name + '=' + value + '\n';
    }
    return text;
}

bool TSettingsStore::SaveAs(const std::filesystem::path& file) const {
    std::error_code ignored;
    if (file.has_parent_path()) {
        // The parent folder is created first; a failure there shows up as a failed write.
        std::filesystem::create_directories(file.parent_path(), ignored);
    }
    return WriteFileAtomically(file, ToIniText(), fBeforeReplace);
}

void TSettingsStore::Set(const std::string& name, std::string value) {
    const auto found = std::find_if(fValues.begin(), fValues.end(),
                                    [&](const auto& entry) { return SameName(entry.first, name); });
    if (found != fValues.end() && found->second == value) {
        // The runner records the action order for every image; an unchanged value costs no
        // file write.
        return;
    }
    if (found != fValues.end()) {
        // The entry keeps the spelling its name had when it was first stored.
        found->second = std::move(value);
    } else {
        fValues.emplace_back(name, std::move(value));
    }
    // A store kept in memory never marks values unsaved; the result of SaveAs is not used.
    fUnsaved = !fFile.empty();
    if (fUnsaved && fDeferDepth == 0) {
        fUnsaved = false;
        SaveAs(fFile);
    }
}

TSettingsStore::TUpdateScope::~TUpdateScope() {
    // The count drops before the test, so only the outermost scope writes.
    if (--fStore.fDeferDepth == 0 && fStore.fUnsaved) {
        fStore.fUnsaved = false;
        // A destructor must not raise; a file that cannot be written is not reported anyway.
        try {
            fStore.SaveAs(fStore.fFile);
        } catch (...) {
        }
    }
}

}  // namespace quillmere
