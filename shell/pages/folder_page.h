#pragma once

#include "shell/widgets/wizard_page.h"

namespace quillmere::shell {

/// Folder import: the images of a folder that pass the format filter join the preview list.
class TFolderPage : public TWizardPage {
    Q_OBJECT
  public:
    explicit TFolderPage(QWidget* parent = nullptr);

  signals:
    void Next();
    void Cancel();
};

}  // namespace quillmere::shell
