/*
 * Fetches a keyed command-line text from the messages, or the English fallback, and fills its
 * numbered placeholders.
 */
#include "cli/cli_texts.h"

#include "platform/error.h"

namespace quillmere::cli {

std::string CliText(const TQmMessages& messages, const std::string& key,
                    const std::string& fallback, std::initializer_list<std::string> values) {
    return FilledIn(messages.Control(key, fallback), std::vector<std::string>(values));
}

}  // namespace quillmere::cli
