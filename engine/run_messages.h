#pragma once

#include "lang/message_keys.h"
#include "lang/message_text.h"

namespace quillmere {

/// `text` followed by `more`.
inline TQmMessageText Append(TQmMessageText text, const TQmMessageText& more) {
    text.Append(more);
    return text;
}

/// The message in bold, as captions show their step.
inline TQmMessageText Bold(int key) {
    return TQmMessageText().Raw("<B>").Msg(key).Raw("</B>");
}

}  // namespace quillmere
