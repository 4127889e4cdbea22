#pragma once

#include <array>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lang/message_text.h"
#include "platform/ini_file.h"

namespace quillmere {

/// The numbered messages Str0 to Str200 and the captions of the dialog buttons in one language,
/// read from a language file (section "FormMain").
class TQmMessages {
  public:
    static constexpr int Count = 201;

    /// The messages of the file; missing or empty keys stay empty.
    static TQmMessages Load(const std::filesystem::path& languageFile);
    /// The messages of a language file's text (texts built into a program).
    static TQmMessages Parse(const std::string& languageFileText);

    /// Message n; empty when n is outside 0 to 200 or the file has no text for it.
    const std::string& Get(int n) const;
    /// A text of a control (component name + "_" + property, e.g. "TaskDialogOverwrite_Items[0]"),
    /// or the given fallback when the file has none.
    std::string Control(const std::string& key, const std::string& fallback) const;
    /// The text with every message looked up.
    std::string Compose(const TQmMessageText& text) const;
    /// The same for a terminal: markup is removed from the messages and the tags around a
    /// value, never from inside a value (a path may hold "<" and ">").
    std::string ComposePlain(const TQmMessageText& text) const;

  private:
    static TQmMessages FromIni(TQmIniFile file);
    /// A named part in this language, its values filled in.
    std::string Named(const TQmMessageText::TPart& part, bool plain) const;

    std::array<std::string, Count> fMessages;
    TQmIniFile fIni;
};

/// The text of an exception for a message: a text the language files translate (an EQmError
/// with a key: a file that cannot be opened or created) as that named text, any other as the
/// literal text. The system's reason inside it stays as the system gives it.
TQmMessageText ErrorDetail(const std::exception& error);

/// The language codes of the language files in `folder` ("de" for de.ini), sorted.
std::vector<std::string> LanguagesIn(const std::filesystem::path& folder);

/// The language file for a language code in `folder`: code (lower case) + ".ini", falling back
/// to "de.ini"; nothing when neither exists.
std::optional<std::filesystem::path> FindLanguageFile(const std::filesystem::path& folder,
                                                      const std::string& code);

/// The value rule of language files: a value longer than one character enclosed in "<" and ">"
/// loses the two markers.
std::string ApplyValueRule(const std::string& value);

/// A value without the markup tags at its start and end ("<B>c<x>d.bmp</B>" is "c<x>d.bmp").
std::string WithoutEnclosingTags(const std::string& value);

/// The text without markup tags ("<B>", "</FONT>" ...), for a terminal.
std::string StripMarkup(const std::string& text);

}  // namespace quillmere
