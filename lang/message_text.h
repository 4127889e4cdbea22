#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace quillmere {

/// A text of the language files known by its key, with its English wording for a program that
/// has no language file; "%1", "%2", ... stand for values.
struct TQmNamedText {
    const char* Key;
    const char* English;
};

/// A text composed of numbered messages and literal values, kept as parts so that whoever shows
/// it can look the messages up in the user's language.
class TQmMessageText {
  public:
    /// The Key of a part that is a named text of the language files with values to fill in.
    static constexpr int NamedKey = -2;

    struct TPart {
        int Key = -1;       // message number, -1 for a literal value, NamedKey for a named text
        std::string Value;  // the literal value when Key is -1; the text's key for NamedKey
        /// NamedKey: the text as shown where the language file has none (values filled in).
        std::string Fallback = {};
        /// NamedKey: the values for "%1", "%2", ... of the text.
        std::vector<std::string> Values = {};
    };

    TQmMessageText() = default;

    /// Appends message `key` ("Str" + key in the language file).
    TQmMessageText& Msg(int key) {
        fParts.push_back({key, {}});
        return *this;
    }
    /// Appends a literal value: a path, a number, markup.
    TQmMessageText& Raw(std::string value) {
        fParts.push_back({-1, std::move(value)});
        return *this;
    }

    /// Appends the language files' text `key` with `values` for its "%1", "%2", ...; `fallback`
    /// where the file has no such text.
    TQmMessageText& Named(std::string key, std::string fallback, std::vector<std::string> values) {
        fParts.push_back({NamedKey, std::move(key), std::move(fallback), std::move(values)});
        return *this;
    }
    /// Appends `text` with `values` for its "%1", "%2", ...
    TQmMessageText& Named(const TQmNamedText& text, std::vector<std::string> values = {}) {
        std::string english = FilledIn(text.English, values);
        return Named(text.Key, std::move(english), std::move(values));
    }

    /// Appends the parts of another text.
    TQmMessageText& Append(const TQmMessageText& more) {
        fParts.insert(fParts.end(), more.fParts.begin(), more.fParts.end());
        return *this;
    }

    const std::vector<TPart>& Parts() const { return fParts; }
    bool Empty() const { return fParts.empty(); }
    /// Whether this text starts with message `key`.
    bool StartsWith(int key) const { return !fParts.empty() && fParts.front().Key == key; }

    friend bool operator==(const TQmMessageText& a, const TQmMessageText& b) {
        if (a.fParts.size() != b.fParts.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.fParts.size(); ++i) {
            if (a.fParts[i].Key != b.fParts[i].Key || a.fParts[i].Value != b.fParts[i].Value ||
                a.fParts[i].Values != b.fParts[i].Values) {
                return false;
            }
        }
        return true;
    }

  private:
    std::vector<TPart> fParts;
};

}  // namespace quillmere
