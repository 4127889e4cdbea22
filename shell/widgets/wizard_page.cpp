/*
 * Builds a page frame: a vertical layout holding a heading label, a body layout that takes the
 * spare height, and a right-aligned button row. A subclass fills Body(), adds buttons with
 * AddButton and then binds keys with SetDefaultButton and SetEscapeButton. The "role" dynamic
 * properties give style sheets something to select on. The key shortcuts fire only while focus is
 * on the page or one of its children.
 */
#include "shell/widgets/wizard_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace quillmere::shell {

TWizardPage::TWizardPage(const char* name, const char* headingName, const QString& heading,
                         QWidget* parent)
    : QWidget(parent) {
    // Object names arrive as char and are read as Latin-1.
    setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(16);

    auto* title = new QLabel(heading, this);
    title->setObjectName(QLatin1String(headingName));
    title->setProperty("role", QStringLiteral("heading"));
    title->setWordWrap(true);
    layout->addWidget(title);

    fBody = new QVBoxLayout();
    fBody->setSpacing(16);
    // Stretch 1 gives the body all spare height, which keeps the buttons at the bottom edge.
    layout->addLayout(fBody, 1);

    fButtons = new QHBoxLayout();
    fButtons->setSpacing(8);
    // The stretch comes first, so buttons added later line up against the right side.
    fButtons->addStretch();
    layout->addLayout(fButtons);
}

QPushButton* TWizardPage::AddButton(const char* name, const QString& text) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QLatin1String(name));
    button->setMinimumWidth(112);
    button->setMinimumHeight(32);
    fButtons->addWidget(button);
    return button;
}

void TWizardPage::SetDefaultButton(QPushButton* button) {
    button->setProperty("role", QStringLiteral("primary"));
    // Return and the keypad's Enter are distinct keys, so both are bound.
    // WidgetWithChildrenShortcut limits them to this page, which keeps hidden pages from reacting.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // The button is the context object, so the connection ends when the button is destroyed. A
        // disabled or hidden button is not clicked; click() emits clicked as a mouse press would.
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible()) {
                button->click();
            }
        });
    }
}

void TWizardPage::SetEscapeButton(QPushButton* button) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // Same guard as the Enter keys: a disabled or hidden button is not pressed.
    connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && button->isVisible()) {
            button->click();
        }
    });
}

QLabel* MakeRichLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Rich text is set explicitly rather than left to Qt's guess from the text.
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    return label;
}

}  // namespace quillmere::shell
