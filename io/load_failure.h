#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lang/message_text.h"

namespace quillmere {

/// Why a read failed, in the words the warning line shows in parentheses. The common kinds
/// have texts in the language files; Detail says more: the limit a size broke, the compression
/// that is not supported, the decoder's own message.
enum TLoadFailureKind {
    lfNone,         // no reason known (or the read succeeded)
    lfCutShort,     // the file ends before its data does
    lfUnsupported,  // a compression or layout this program does not read
    lfTooLarge,     // the declared size is over a limit of io/limits.h
    lfNotThisType,  // the data is not an image of the type tried
    lfCancelled,    // another thread asked the read to stop
    lfOther         // only the detail says why
};

struct TLoadFailure {
    TLoadFailureKind Kind = lfNone;
    /// Our own words are texts of the language files, so that the user reads them in the
    /// language of the rest of the line; a library's message is a literal part.
    TQmMessageText Detail;

    TLoadFailure() = default;
    TLoadFailure(TLoadFailureKind kind, TQmMessageText detail)
        : Kind(kind), Detail(std::move(detail)) {}
    TLoadFailure(TLoadFailureKind kind, const TQmNamedText& text,
                 std::vector<std::string> values = {})
        : Kind(kind) {
        Detail.Named(text, std::move(values));
    }

    explicit operator bool() const { return Kind != lfNone; }
    friend bool operator==(const TLoadFailure&, const TLoadFailure&) = default;
};

/// Texts that several readers give, with the format's name for "%1".
inline constexpr TQmNamedText NoSignature{"LoadNoSignature", "no %1 signature"};
inline constexpr TQmNamedText NoRoomForHeader{"LoadNoRoomForHeader", "no room for a %1 header"};
inline constexpr TQmNamedText DataEndsEarly{"LoadDataEndsEarly", "the %1 data ends early"};

/// The failure of an operation that another thread stopped.
inline TLoadFailure CancelledFailure() {
    return {lfCancelled, {"LoadCancelled", "cancelled"}};
}

/// A read that gave an image without pixels (a file that declares a size of 0): it cannot be
/// stored either, so it counts as an image that could not be loaded.
inline TLoadFailure NoPixelsFailure() {
    return {lfOther, {"LoadNoPixels", "the image has no pixels"}};
}

}  // namespace quillmere
