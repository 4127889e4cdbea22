#pragma once

#include <string>

#include "lang/messages.h"

namespace quillmere::testing {

/// The text as a program without language files shows it: our own texts in their English
/// wording, a library's message as it came.
inline std::string English(const TQmMessageText& text) {
    return TQmMessages().ComposePlain(text);
}

}  // namespace quillmere::testing
