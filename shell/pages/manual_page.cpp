#include "shell/pages/manual_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quillmere::shell {

TManualPage::TManualPage(QWidget* parent)
    : TWizardPage("RzPanelManual", "LabelManualTop", QStringLiteral("Bilder von Hand auswählen"),
                  parent) {
    auto* hint = MakeRichLabel(
        "LabelManualHint",
        QStringLiteral("Wählen Sie Bilder aus: sie kommen in die Liste unten. Die Reihenfolge "
                       "der Liste ist die Reihenfolge der Verarbeitung."),
        this);
    Body()->addWidget(hint);
    auto* add = new QPushButton(QStringLiteral("Bilder hinzufügen …"), this);
    add->setObjectName(QStringLiteral("ButtonManualAdd"));
    add->setMinimumHeight(32);
    Body()->addWidget(add, 0, Qt::AlignLeft);
    Body()->addStretch();

    QPushButton* cancel = AddButton("ButtonManualCancel", QStringLiteral("Abbrechen"));
    QPushButton* next = AddButton("ButtonManualNext", QStringLiteral("Weiter"));
    SetDefaultButton(next);
    SetEscapeButton(cancel);
    connect(add, &QPushButton::clicked, this, &TManualPage::AddFilesRequested);
    connect(next, &QPushButton::clicked, this, &TManualPage::Next);
    connect(cancel, &QPushButton::clicked, this, &TManualPage::Cancel);
}

}  // namespace quillmere::shell
