#pragma once

#include <QTreeView>

class QFileSystemModel;

namespace quillmere::shell {

/// The folders of the computer as a tree, hidden ones left out. The folders are read by the
/// file-system model's own thread, so a slow disk never stops the window.
class TFolderTree : public QTreeView {
    Q_OBJECT
  public:
    explicit TFolderTree(QWidget* parent = nullptr);

    /// Opens the tree down to the folder and makes it the current one; the home folder when
    /// `path` is empty or gone.
    void ShowFolder(const QString& path);
    /// The current folder, empty when none.
    QString Folder() const;

  signals:
    /// The current folder changed; empty when there is none.
    void FolderChosen(const QString& path);

  protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Populate();
    void Reveal();

    QFileSystemModel* fModel = nullptr;
    /// The folder shown is kept in sight while the folders on the way to it are read.
    bool fRevealing = false;
};

}  // namespace quillmere::shell
