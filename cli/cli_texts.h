#pragma once

#include <initializer_list>
#include <string>

#include "lang/messages.h"

namespace quillmere::cli {

/// A text of the command line from the language file (key "Cli..."), with "%1", "%2", ... replaced
/// by `values` in order; the English `fallback` where the file has no such key.
std::string CliText(const TQmMessages& messages, const std::string& key,
                    const std::string& fallback, std::initializer_list<std::string> values = {});

}  // namespace quillmere::cli
