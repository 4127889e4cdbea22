/*
 * Gives a line edit a validator built from its rule's character class, plus an optional length
 * limit.
 */
#include "shell/widgets/field_rules.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace quillmere::shell {

namespace {

QString PatternOf(TFieldRule rule) {
    switch (rule) {
        case TFieldRule::Digits:
            return QStringLiteral("[0-9]*");
        case TFieldRule::SignedDigits:
            return QStringLiteral("[-0-9]*");
        case TFieldRule::FileName:
            return QStringLiteral(R"([^"*/:<>?\\|]*)");
        case TFieldRule::Folder:
            break;
    }
    // Folder, and any value outside the switch, gets the path pattern, which keeps slashes and
    // colons.
    return QStringLiteral(R"([^"*<>?|]*)");
}

}  // namespace

void ApplyFieldRule(QLineEdit* field, TFieldRule rule, int maxLength) {
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(PatternOf(rule)), field));
    // Zero or a negative value leaves the field's length limit as it is.
    if (maxLength > 0) {
        field->setMaxLength(maxLength);
    }
}

}  // namespace quillmere::shell
