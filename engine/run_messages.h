#pragma once

#include "lang/message_text.h"

namespace quillmere {

/// Keys of the language files' messages that a run shows.
enum TRunMessage : int {
    MsgClipboardImage = 9,
    MsgLoadFailed = 10,
    MsgFile = 11,
    MsgWriteFailedMiddle = 20,
    MsgWriteFailedEnd = 21,
    MsgJoin = 22,
    MsgOverwriteBefore = 23,
    MsgOverwriteAfter = 24,
    MsgOverwriteContent = 25,
    MsgOverwriteFooter = 26,
    MsgNotOverwritten = 27,
    MsgMoveFailed = 28,
    MsgEmptyFile = 29,
    MsgErrorFollows = 30,
    MsgNoGroupInstruction = 40,
    MsgNoGroupContent = 41,
    MsgStartFooter = 42,
    MsgNeedFormatInstruction = 43,
    MsgNeedFormatContent = 44,
    MsgNeedFolderInstruction = 57,
    MsgNeedFolderContent = 58,
    MsgCancelled = 64,
    MsgSameNameInstruction = 66,
    MsgSameNameContent = 67,
    MsgSameNameFooter = 68,
    MsgSameNameAdvice = 69,
    MsgImageCaption = 70,
    MsgStepCaption = 71,
    MsgSaving = 72,
    MsgBadNameInstruction = 111,
    MsgBadNameContent = 112,
    MsgBadStartInstruction = 113,
    MsgBadStartContent = 114,
    MsgCutShort = 115,
    MsgUnsupported = 116,
    MsgTooLarge = 117,
    MsgNotThisType = 118,
    MsgImagesLeftOut = 119,
    MsgKeptWhole = 120,
    MsgNamedBefore = 121,
    MsgFaxNeedsBlackAndWhite = 122
};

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
