#pragma once

#include "shell/widgets/wizard_page.h"

class QLabel;

namespace quillmere::shell {

/// The destination page: where and how the results are stored, and the start of the run.
class TDestinationPage : public TWizardPage {
    Q_OBJECT
  public:
    explicit TDestinationPage(QWidget* parent = nullptr);

    /// A summary of the destination settings the run will use.
    void ShowSummary(const QString& html);

  signals:
    void Back();
    void Cancel();
    void Start();

  private:
    QLabel* fSummary;
};

}  // namespace quillmere::shell
