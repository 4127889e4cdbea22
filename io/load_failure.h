#pragma once

#include <string>

namespace quillmere {

/// Why a read failed, in the words the warning line shows in parentheses. The common kinds
/// have texts in the language files; Detail (in English) says more: the limit a size broke,
/// the compression that is not supported, the decoder's own message.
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
    std::string Detail;

    explicit operator bool() const { return Kind != lfNone; }
    friend bool operator==(const TLoadFailure&, const TLoadFailure&) = default;
};

/// The failure of an operation that another thread stopped.
inline TLoadFailure CancelledFailure() {
    return {lfCancelled, "cancelled"};
}

}  // namespace quillmere
