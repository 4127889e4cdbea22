/*
 * Fills a window's texts from a lookup keyed by object name and property. Translate does the
 * root's hint and title, then walks every named child below it, skipping the ignored names.
 * TranslateControl picks the properties by the control's type, and each key is looked up on its
 * own, so a missing key leaves just that one text. After its hint is set, a control that shows no
 * text of its own gets the hint as its screen-reader name.
 */
#include "shell/widgets/form_translator.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QWidget>

#include "shell/widgets/task_dialog.h"

namespace quillmere::shell {

namespace {

template <typename TSetter>
void TranslateText(const QString& name, const char* property,
                   const TFormTranslator::TLookup& lookup, TSetter set) {
    // Nothing is set when the lookup returns no value, so the designed text stays.
    if (const std::optional<QString> text = lookup(name + '_' + QLatin1String(property))) {
        set(*text);
    }
}

/// Item i of a list property: key name + "_" + property + "[" + i + "]".
template <typename TSetter>
void TranslateList(const QString& name, const char* property, int count,
                   const TFormTranslator::TLookup& lookup, TSetter set) {
    for (int i = 0; i < count; ++i) {
        // E.g. name X, property Tabs and i 0 give X_Tabs[0]; each index is looked up on its own,
        // so a file may translate some items and skip others.
        const QString key = QStringLiteral("%1_%2[%3]").arg(name, QLatin1String(property)).arg(i);
        if (const std::optional<QString> text = lookup(key)) {
            set(i, *text);
        }
    }
}

/// Whether the control shows a text of its own, which screen readers read as its name.
bool ShowsOwnText(QWidget* control) {
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // A button counts only when its text is not empty, so an image-only button is named by its
        // hint.
        return !button->text().isEmpty();
    }
    return qobject_cast<QLabel*>(control) || qobject_cast<QLineEdit*>(control) ||
           qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSpinBox*>(control) ||
           qobject_cast<QPlainTextEdit*>(control);
}

/// Controls without a text of their own (image-only buttons, lists, sliders, pictures) are
/// named for screen readers by their hint.
void NameByHint(QWidget* control) {
    // Runs after the hint is translated, so the name follows the translated hint; a control
    // without a hint keeps the name it has.
    if (!ShowsOwnText(control) && !control->toolTip().isEmpty()) {
        control->setAccessibleName(control->toolTip());
    }
}

void TranslateDialogLists(TTaskDialog* dialog, const TFormTranslator::TLookup& lookup) {
    const QString name = dialog->objectName();
    // Task dialogs keep their button and radio texts as lists indexed from 0.
    TranslateList(name, "CustomButtons", dialog->ButtonCount(), lookup,
                  [dialog](int i, const QString& t) { dialog->SetButtonText(i, t); });
    TranslateList(name, "RadioButtons", dialog->RadioCount(), lookup,
                  [dialog](int i, const QString& t) { dialog->SetRadioText(i, t); });
}

}  // namespace

void TFormTranslator::Translate(QWidget* root, const TLookup& lookup) const {
    const QString rootName = root->objectName();
    // An unnamed root has no keys of its own, but its named children are still translated.
    if (!rootName.isEmpty()) {
        TranslateText(rootName, "Hint", lookup, [root](const QString& t) { root->setToolTip(t); });
        TranslateText(rootName, "WindowTitle", lookup,
                      [root](const QString& t) { root->setWindowTitle(t); });
        if (auto* dialog = qobject_cast<TTaskDialog*>(root)) {
            TranslateDialogLists(dialog, lookup);
        }
    }
    // findChildren reaches children at every depth, so nested controls are covered; unnamed ones
    // cannot have keys and are skipped.
    for (QWidget* control : root->findChildren<QWidget*>()) {
        if (!control->objectName().isEmpty() && !fIgnore.contains(control->objectName())) {
            TranslateControl(control, lookup);
        }
    }
}

void TFormTranslator::TranslateControl(QWidget* control, const TLookup& lookup) const {
    const QString name = control->objectName();
    TranslateText(name, "Hint", lookup, [control](const QString& t) { control->setToolTip(t); });

    // Only the first type that matches sets its texts; a control of any other type gets its hint
    // alone.
    if (auto* label = qobject_cast<QLabel*>(control)) {
        TranslateText(name, "Caption", lookup, [label](const QString& t) { label->setText(t); });
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        TranslateText(name, "Caption", lookup, [button](const QString& t) { button->setText(t); });
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        TranslateText(name, "Caption", lookup, [group](const QString& t) { group->setTitle(t); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // A line edit's text and its placeholder are separate keys, Text and TextHint.
        TranslateText(name, "Text", lookup, [edit](const QString& t) { edit->setText(t); });
        TranslateText(name, "TextHint", lookup,
                      [edit](const QString& t) { edit->setPlaceholderText(t); });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        TranslateList(name, "Items", combo->count(), lookup,
                      [combo](int i, const QString& t) { combo->setItemText(i, t); });
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        // Items are looked up by index from 0 to the current count, so the list must already be
        // filled.
        TranslateList(name, "Items", list->count(), lookup,
                      [list](int i, const QString& t) { list->item(i)->setText(t); });
    } else if (auto* tabs = qobject_cast<QTabWidget*>(control)) {
        TranslateList(name, "Tabs", tabs->count(), lookup,
                      [tabs](int i, const QString& t) { tabs->setTabText(i, t); });
    } else if (auto* dialog = qobject_cast<TTaskDialog*>(control)) {
        TranslateDialogLists(dialog, lookup);
    }
    NameByHint(control);
}

}  // namespace quillmere::shell
