#pragma once

#include "shell/widgets/wizard_page.h"

class QSlider;

namespace quillmere::shell {

class TExplorerView;
class TFolderTree;
class TThumbnailSource;

/// Manual selection: a folder tree beside the thumbnails of the chosen folder's images, from
/// which the user drags images into the preview list below the page.
class TManualPage : public TWizardPage {
    Q_OBJECT
  public:
    /// The explorer shows the files matching `nameFilters` with thumbnails from `thumbnails`.
    TManualPage(TThumbnailSource& thumbnails, const QStringList& nameFilters,
                QWidget* parent = nullptr);

    TFolderTree* Tree() const { return fTree; }
    TExplorerView* Explorer() const { return fExplorer; }
    /// The explorer's thumbnail size, which the slider and Ctrl with the wheel change.
    void SetThumbnailSize(int size);

  signals:
    void Next();
    void Cancel();
    /// The user chose another thumbnail size; it is kept for the next time.
    void ThumbnailSizeChanged(int size);

  private:
    TFolderTree* fTree;
    TExplorerView* fExplorer;
    QSlider* fSize;
};

}  // namespace quillmere::shell
