#pragma once

#include <QFileSystemWatcher>
#include <QListView>
#include <QStringList>

class QFileSystemModel;

namespace quillmere::shell {

class TThumbnailProxyModel;
class TThumbnailSource;

/// The thumbnails of the images of one folder. A rubber band or Ctrl+A selects; the selection
/// is dragged into the preview list, or added to it with Insert, in the order it was selected.
class TExplorerView : public QListView {
    Q_OBJECT
  public:
    /// Shows the files whose names match `nameFilters` ("*.jpg", ...; letter case aside).
    TExplorerView(TThumbnailSource& thumbnails, const QStringList& nameFilters,
                  QWidget* parent = nullptr);

    /// Shows the images of the folder; nothing for an empty path or a folder that is gone.
    void ShowFolder(const QString& path);
    QString Folder() const { return fFolder; }
    void SetThumbnailSize(int size);
    int ThumbnailSize() const;
    /// The selected images' paths in the order the user selected them.
    QStringList OrderedSelection() const;
    /// The paths of the images shown, in the view's order.
    QStringList ShownFiles() const;

  signals:
    /// Insert was pressed over a selection: add it to the preview list.
    void AddRequested(const QStringList& paths);
    /// The images of the shown folder have been listed.
    void FolderLoaded();
    /// Ctrl with the wheel changed the thumbnail size.
    void ThumbnailSizeChanged(int size);

  protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    /// Thumbnails as sharp as the screen it is shown on.
    void showEvent(QShowEvent* event) override;

  private:
    void TrackSelection(const QItemSelection& selected, const QItemSelection& deselected);
    void ShowNothing();
    void UseModel(QAbstractItemModel* model);
    void CheckFolderStillThere();
    void Watch(const QString& folder);
    void FitGrid();

    QFileSystemModel* fFiles;
    TThumbnailProxyModel* fProxy;
    QString fFolder;
    /// Tells when the shown folder itself goes, which the file-system model does not.
    QFileSystemWatcher fWatcher;
    /// Paths in the order they were selected.
    QStringList fSelectionOrder;
};

}  // namespace quillmere::shell
