#include "shell/pages/folder_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quillmere::shell {

TFolderPage::TFolderPage(QWidget* parent)
    : TWizardPage("RzPanelFolder", "LabelFolderTop", QStringLiteral("Ordner einlesen"), parent) {
    Body()->addWidget(MakeRichLabel(
        "LabelFolderHint",
        QStringLiteral("Wählen Sie einen Ordner und die Bildformate: seine Bilder kommen in die "
                       "Liste unten."),
        this));
    Body()->addStretch();
    QPushButton* cancel = AddButton("ButtonFolderCancel", QStringLiteral("Abbrechen"));
    QPushButton* next = AddButton("ButtonFolderNext", QStringLiteral("Weiter"));
    SetDefaultButton(next);
    SetEscapeButton(cancel);
    connect(next, &QPushButton::clicked, this, &TFolderPage::Next);
    connect(cancel, &QPushButton::clicked, this, &TFolderPage::Cancel);
}

}  // namespace quillmere::shell
