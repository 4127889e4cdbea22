/*
 * A modal question dialog built from lists of button and radio captions: bold instruction,
 * content, optional radios, footer and a row of buttons. Each button ends exec with its own
 * number, FirstButton plus its index, and radios are reported from FirstRadio in the same way, so
 * callers compare results against those numbers, not indices. SetTexts fills the labels after
 * construction and hides empty content or footer.
 */
#include "shell/widgets/task_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quillmere::shell {

namespace {

/// The labels stay unnamed: their texts are set per question, and the translator only
/// replaces the texts of named controls.
QLabel* MakeLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    // Selectable text lets the user copy a message.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

TTaskDialog::TTaskDialog(const QString& name, const QStringList& buttons, const QStringList& radios,
                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(name);
    setWindowTitle(QStringLiteral("Quillmere"));
    setModal(true);
    setMinimumWidth(440);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(12);

    fInstruction = MakeLabel(this);
    QFont bold = fInstruction->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    fInstruction->setFont(bold);
    fInstruction->setProperty("role", QStringLiteral("instruction"));
    layout->addWidget(fInstruction);

    fContent = MakeLabel(this);
    layout->addWidget(fContent);

    for (int i = 0; i < radios.size(); ++i) {
        auto* radio = new QRadioButton(radios[i], this);
        fRadios.push_back(radio);
        layout->addWidget(radio);
    }

    fFooter = MakeLabel(this);
    fFooter->setProperty("role", QStringLiteral("footer"));
    layout->addWidget(fFooter);

    auto* row = new QHBoxLayout();
    row->addStretch();
    for (int i = 0; i < buttons.size(); ++i) {
        auto* button = new QPushButton(buttons[i], this);
        const int number = FirstButton + i;
        // done(number) closes the dialog and makes exec return that button's number.
        connect(button, &QPushButton::clicked, this, [this, number] { done(number); });
        fButtons.push_back(button);
        row->addWidget(button);
    }
    layout->addLayout(row);
    if (!fButtons.empty()) {
        // The first button is the default, so Enter presses it.
        fButtons.front()->setDefault(true);
    }
}

void TTaskDialog::SetTexts(const QString& instruction, const QString& content,
                           const QString& footer) {
    fInstruction->setText(instruction);
    fContent->setText(content);
    fContent->setVisible(!content.isEmpty());
    fFooter->setText(footer);
    fFooter->setVisible(!footer.isEmpty());
}

// Takes a radio number, not an index; a number outside the radios is ignored.
void TTaskDialog::SetDefaultRadio(int number) {
    const int index = number - FirstRadio;
    if (index >= 0 && index < RadioCount()) {
        fRadios[static_cast<std::size_t>(index)]->setChecked(true);
    }
}

void TTaskDialog::SetButtonText(int index, const QString& text) {
    // at() throws std::out_of_range for an index outside the buttons.
    fButtons.at(static_cast<std::size_t>(index))->setText(text);
}

void TTaskDialog::SetRadioText(int index, const QString& text) {
    fRadios.at(static_cast<std::size_t>(index))->setText(text);
}

int TTaskDialog::Ask() {
    const int answer = exec();
    // Results below FirstButton, such as the 0 of a dialog closed with Escape, become 0.
    return answer >= FirstButton ? answer : 0;
}

int TTaskDialog::Radio() const {
    for (std::size_t i = 0; i < fRadios.size(); ++i) {
        if (fRadios[i]->isChecked()) {
            return FirstRadio + static_cast<int>(i);
        }
    }
    // 0 when no radio is checked.
    return 0;
}

QPushButton* TTaskDialog::Button(int number) const {
    const int index = number - FirstButton;
    // nullptr for a number outside the buttons.
    return index >= 0 && index < ButtonCount() ? fButtons[static_cast<std::size_t>(index)]
                                               : nullptr;
}

}  // namespace quillmere::shell
