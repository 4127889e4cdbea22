#pragma once

#include <string>

namespace quillmere {

/// The user's language for messages, as a language-file code: "de" when the locale that governs
/// messages (LC_ALL, else LC_MESSAGES, else LANG; the first that is set and not empty) has the
/// language part "de", otherwise "en".
std::string SystemDefaultLanguage();

}  // namespace quillmere
