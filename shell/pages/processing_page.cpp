/*
 * Builds the processing page: an image caption, a step caption, a 0 to 100 progress bar and a
 * right-aligned count, centred between two stretches, with "Abbrechen" as the only button and as
 * the Escape button. The owner fills these through the setters while a run goes on and empties
 * them with Clear. The constructor also calls Clear, so the page starts blank.
 */
#include "shell/pages/processing_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace quillmere::shell {

TProcessingPage::TProcessingPage(QWidget* parent)
    : TWizardPage("RzPanelProcessing", "LabelProcessingTop",
                  QStringLiteral("Die Bilder werden konvertiert"), parent) {
    Body()->addStretch();
    fImage = MakeRichLabel("ElHTMLLabelProcessingImage", QString(), this);
    // The image caption is always read as rich text, so its markup is rendered.
    fImage->setTextFormat(Qt::RichText);
    fStep = MakeRichLabel("ElHTMLLabelProcessingStep", QString(), this);
    fProgress = new QProgressBar(this);
    fProgress->setObjectName(QStringLiteral("RzProgressBarProcessing"));
    fProgress->setAccessibleName(QStringLiteral("Fortschritt"));
    fProgress->setRange(0, 100);
    // The bar shows no text of its own; the count label below it carries the progress as text.
    fProgress->setTextVisible(false);
    fProgress->setFixedHeight(12);
    fCount = MakeRichLabel("LabelProcessingCount", QString(), this);
    fCount->setAlignment(Qt::AlignRight);
    Body()->addWidget(fImage);
    Body()->addWidget(fStep);
    Body()->addWidget(fProgress);
    Body()->addWidget(fCount);
    Body()->addStretch();

    fCancel = AddButton("ButtonProcessingCancel", QStringLiteral("Abbrechen"));
    SetEscapeButton(fCancel);
    connect(fCancel, &QPushButton::clicked, this, &TProcessingPage::Cancel);
    Clear();
}

void TProcessingPage::Clear() {
    fImage->clear();
    fStep->clear();
    fProgress->setValue(0);
    fCount->clear();
}

void TProcessingPage::SetImageCaption(const QString& richText) {
    fImage->setText(richText);
}

void TProcessingPage::SetStepCaption(const QString& richText) {
    fStep->setText(richText);
}

// The bar and the count text are updated in the same call, and percent is read against the bar's 0
// to 100 range.
void TProcessingPage::SetProgress(int percent, const QString& countRichText) {
    fProgress->setValue(percent);
    fCount->setText(countRichText);
}

}  // namespace quillmere::shell
