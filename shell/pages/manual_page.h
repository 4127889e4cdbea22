#pragma once

#include "shell/widgets/wizard_page.h"

namespace quillmere::shell {

/// Manual selection: the user picks images and they join the preview list below the page.
class TManualPage : public TWizardPage {
    Q_OBJECT
  public:
    explicit TManualPage(QWidget* parent = nullptr);

  signals:
    void AddFilesRequested();
    void Next();
    void Cancel();
};

}  // namespace quillmere::shell
