#pragma once

#include "shell/widgets/wizard_page.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace quillmere::shell {

/// The processing page: the image and step captions, the progress bar with its count, and
/// "Abbrechen".
class TProcessingPage : public TWizardPage {
    Q_OBJECT
  public:
    explicit TProcessingPage(QWidget* parent = nullptr);

    /// Empties the captions and sets the progress to 0.
    void Clear();
    void SetImageCaption(const QString& richText);
    void SetStepCaption(const QString& richText);
    void SetProgress(int percent, const QString& countRichText);
    QPushButton* CancelButton() const { return fCancel; }

  signals:
    void Cancel();

  private:
    QLabel* fImage;
    QLabel* fStep;
    QProgressBar* fProgress;
    QLabel* fCount;
    QPushButton* fCancel;
};

}  // namespace quillmere::shell
