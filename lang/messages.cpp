#include "lang/messages.h"

#include <algorithm>
#include <cctype>

#include "platform/ini_file.h"

namespace quillmere {

namespace {

constexpr const char* Section = "FormMain";

}  // namespace

std::string ApplyValueRule(const std::string& value) {
    if (value.size() > 1 && value.front() == '<' && value.back() == '>') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

TQmMessages TQmMessages::Load(const std::filesystem::path& languageFile) {
    TQmMessages messages;
    messages.fIni = TQmIniFile::Load(languageFile);
    const TQmIniFile& ini = messages.fIni;
    for (int n = 0; n < Count; ++n) {
        const auto value = ini.ReadString(Section, "Str" + std::to_string(n));
        if (value && !value->empty()) {
            messages.fMessages[static_cast<std::size_t>(n)] = ApplyValueRule(*value);
        }
    }
    return messages;
}

const std::string& TQmMessages::Get(int n) const {
    static const std::string none;
    return n >= 0 && n < Count ? fMessages[static_cast<std::size_t>(n)] : none;
}

std::string TQmMessages::Control(const std::string& key, const std::string& fallback) const {
    const auto value = fIni.ReadString(Section, key);
    return value && !value->empty() ? ApplyValueRule(*value) : fallback;
}

std::string TQmMessages::Compose(const TQmMessageText& text) const {
    std::string composed;
    for (const TQmMessageText::TPart& part : text.Parts()) {
        composed += part.Key >= 0 ? Get(part.Key) : part.Value;
    }
    return composed;
}

std::optional<std::filesystem::path> FindLanguageFile(const std::filesystem::path& folder,
                                                      const std::string& code) {
    std::string lower = code;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string& candidate : {lower, std::string("de")}) {
        std::error_code error;
        const std::filesystem::path file = folder / (candidate + ".ini");
        if (!candidate.empty() && std::filesystem::is_regular_file(file, error)) {
            return file;
        }
    }
    return std::nullopt;
}

std::string StripMarkup(const std::string& text) {
    std::string plain;
    bool inTag = false;
    for (char c : text) {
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
