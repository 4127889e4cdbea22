#include "shell/pages/destination_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quillmere::shell {

TDestinationPage::TDestinationPage(QWidget* parent)
    : TWizardPage("RzPanelDestination", "LabelDestinationTop", QStringLiteral("Ziel"), parent) {
    fSummary = new QLabel(this);
    fSummary->setObjectName(QStringLiteral("LabelDestinationSummary"));
    fSummary->setTextFormat(Qt::RichText);
    fSummary->setWordWrap(true);
    fSummary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Body()->addWidget(fSummary, 1);

    QPushButton* back = AddButton("ButtonDestinationBack", QStringLiteral("Zurück"));
    QPushButton* cancel = AddButton("ButtonDestinationCancel", QStringLiteral("Abbrechen"));
    QPushButton* start =
        AddButton("ButtonDestinationStart", QStringLiteral("Konvertierung starten"));
    SetDefaultButton(start);
    SetEscapeButton(cancel);
    connect(back, &QPushButton::clicked, this, &TDestinationPage::Back);
    connect(cancel, &QPushButton::clicked, this, &TDestinationPage::Cancel);
    connect(start, &QPushButton::clicked, this, &TDestinationPage::Start);
}

void TDestinationPage::ShowSummary(const QString& html) {
    fSummary->setText(html);
}

}  // namespace quillmere::shell
