#pragma once

class QLineEdit;

namespace quillmere::shell {

/// What a text field accepts as the user types.
enum class TFieldRule {
    Digits,        // 0 to 9 only
    SignedDigits,  // 0 to 9 and the minus sign
    FileName,      // no " * / : < > ? \ |
    Folder         // no " * < > ? |: a path keeps its separators
};

/// Makes the field refuse what its rule does not allow, typed or pasted, and limits its length
/// (0 leaves it unlimited).
void ApplyFieldRule(QLineEdit* field, TFieldRule rule, int maxLength = 0);

}  // namespace quillmere::shell
