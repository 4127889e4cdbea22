/*
 * Chooses the message-language code from the first set, non-empty locale variable by keeping only
 * its language part.
 */
#include "platform/system_language.h"

#include <cstdlib>

namespace quillmere {

std::string SystemDefaultLanguage() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            const std::string locale(value);
            // The part before the first "_", "." or "@": "de_AT.UTF-8" gives "de".
            const std::string language = locale.substr(0, locale.find_first_of("_.@"));
            return language == "de" ? "de" : "en";
        }
    }
    return "en";
}

}  // namespace quillmere
