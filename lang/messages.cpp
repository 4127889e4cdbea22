/*
 * Reads the "FormMain" section of a language file into the numbered messages and keeps the whole
 * INI, so control texts and named texts can be looked up later. Compose and ComposePlain walk the
 * parts of a TQmMessageText: numbered messages through Get, named texts through Named, and literal
 * values passed on as given. The plain variant strips markup from language texts but only takes
 * enclosing tags off literal values. The free functions list and find language files in a folder.
 */
#include "lang/messages.h"

#include <algorithm>
#include <cctype>
#include <regex>

#include "platform/error.h"
#include "platform/ini_file.h"

namespace quillmere {

namespace {

constexpr const char* Section = "FormMain";

}  // namespace

// Needs at least two characters: "<Hello>" becomes "Hello", "<>" becomes empty, and a lone "<"
// stays.
std::string ApplyValueRule(const std::string& value) {
    if (value.size() > 1 && value.front() == '<' && value.back() == '>') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

TQmMessages TQmMessages::Load(const std::filesystem::path& languageFile) {
    return FromIni(TQmIniFile::Load(languageFile));
}

TQmMessages TQmMessages::Parse(const std::string& languageFileText) {
    return FromIni(TQmIniFile::Parse(languageFileText));
}

TQmMessages TQmMessages::FromIni(TQmIniFile file) {
    TQmMessages messages;
    // The INI is kept because Control and Named read keys other than Str0 to Str200 after loading.
    messages.fIni = std::move(file);
    const TQmIniFile& ini = messages.fIni;
    for (int n = 0; n < Count; ++n) {
        const auto value = ini.ReadString(Section, "Str" + std::to_string(n));
        // A missing or empty value leaves the slot as an empty string.
        if (value && !value->empty()) {
            messages.fMessages[static_cast<std::size_t>(n)] = ApplyValueRule(*value);
        }
    }
    return messages;
}

const std::string& TQmMessages::Get(int n) const {
    // A static empty string, so the returned reference stays valid for an out-of-range n.
    static const std::string none;
    return n >= 0 && n < Count ? fMessages[static_cast<std::size_t>(n)] : none;
}

std::string TQmMessages::Control(const std::string& key, const std::string& fallback) const {
    const auto value = fIni.ReadString(Section, key);
    return value && !value->empty() ? ApplyValueRule(*value) : fallback;
}

std::string TQmMessages::Named(const TQmMessageText::TPart& part, bool plain) const {
    const auto pattern = fIni.ReadString(Section, part.Value);
    // Without a text in the file, the part's stored Fallback is returned as it is.
    if (!pattern || pattern->empty()) {
        return part.Fallback;
    }
    // Markup comes off the language file's text only, never off the values (paths).
    const std::string text = ApplyValueRule(*pattern);
    return FilledIn(plain ? StripMarkup(text) : text, part.Values);
}

std::string TQmMessages::Compose(const TQmMessageText& text) const {
    std::string composed;
    for (const TQmMessageText::TPart& part : text.Parts()) {
        // Key 0 or above is a numbered message, NamedKey a named text, and anything else (-1) a
        // literal value.
        composed += part.Key >= 0                          ? Get(part.Key)
                    : part.Key == TQmMessageText::NamedKey ? Named(part, false)
                                                           : part.Value;
    }
    return composed;
}

std::string TQmMessages::ComposePlain(const TQmMessageText& text) const {
    std::string composed;
    for (const TQmMessageText::TPart& part : text.Parts()) {
        composed += part.Key >= 0                          ? StripMarkup(Get(part.Key))
                    : part.Key == TQmMessageText::NamedKey ? Named(part, true)
                                                           : WithoutEnclosingTags(part.Value);
    }
    return composed;
}

TQmMessageText ErrorDetail(const std::exception& error) {
    const auto* own = dynamic_cast<const EQmError*>(&error);
    // An EQmError with a text key becomes a named part with what() as its fallback; an empty key
    // falls through to a literal.
    if (own != nullptr && !own->TextKey().empty()) {
        return TQmMessageText().Named(own->TextKey(), own->what(), own->Values());
    }
    return TQmMessageText().Raw(error.what());
}

std::vector<std::string> LanguagesIn(const std::filesystem::path& folder) {
    std::vector<std::string> codes;
    std::error_code error;
    // The error_code overload reports a folder that cannot be opened through `error` instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path& file = entry.path();
        if (file.extension() == ".ini" && entry.is_regular_file(error)) {
            codes.push_back(file.stem().string());
        }
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

std::optional<std::filesystem::path> FindLanguageFile(const std::filesystem::path& folder,
                                                      const std::string& code) {
    std::string lower = code;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The lower-cased code is tried first, then "de"; an empty code skips straight to "de".
    for (const std::string& candidate : {lower, std::string("de")}) {
        std::error_code error;
        const std::filesystem::path file = folder / (candidate + ".ini");
        if (!candidate.empty() && std::filesystem::is_regular_file(file, error)) {
            return file;
        }
    }
    return std::nullopt;
}

namespace {

/// The length of the markup tag (<B>, </FONT>, <FONT SIZE="18"> ...) at `position`, or 0.
std::size_t TagLengthAt(const std::string& text, std::size_t position) {
    // Anchored at the start of the rest and case-insensitive, so only a tag that begins exactly at
    // `position` matches.
    static const std::regex tag(R"(^</?(B|I|U|BR|FONT)( [^<>]*)?>)", std::regex::icase);
    std::smatch match;
    const std::string rest = text.substr(position);
    return std::regex_search(rest, match, tag) ? static_cast<std::size_t>(match.length(0)) : 0;
}

}  // namespace

std::string WithoutEnclosingTags(const std::string& value) {
    std::size_t begin = 0;
    // Leading tags are consumed one after another until the text no longer starts with one.
    while (const std::size_t length = TagLengthAt(value, begin)) {
        begin += length;
    }
    std::size_t end = value.size();
    // Trailing tags are cut from the end while the last "<" opens exactly one known tag reaching
    // the end. In "<B>c<x>d.bmp</B>", "<B>" and "</B>" go, and "<x>" stays because it is not a
    // known tag.
    for (bool found = true; found && end > begin;) {
        found = false;
        const std::size_t open = value.rfind('<', end - 1);
        if (open != std::string::npos && open >= begin && value[end - 1] == '>' &&
            TagLengthAt(value, open) == end - open) {
            end = open;
            found = true;
        }
    }
    return value.substr(begin, end - begin);
}

std::string StripMarkup(const std::string& text) {
    std::string plain;
    bool inTag = false;
    for (char c : text) {
        // Any "<" starts a tag that runs to the next ">"; text after a "<" with no ">" is left
        // out, and a ">" outside a tag is kept.
        if (c == '<') {
            inTag = true;
        } else if (c == '>' && inTag) {
            inTag = false;
        } else if (!inTag) {
            plain += c;
        }
    }
    return plain;
}

}  // namespace quillmere
