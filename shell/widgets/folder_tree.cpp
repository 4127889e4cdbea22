#include "shell/widgets/folder_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>

namespace quillmere::shell {

TFolderTree::TFolderTree(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAnimated(false);
}

/// The model starts watching and reading the disk: only once the tree is first needed, so
/// that the window starts without it.
void TFolderTree::Populate() {
    if (fModel != nullptr) {
        return;
    }
    fModel = new QFileSystemModel(this);
    fModel->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    fModel->setReadOnly(true);
    fModel->setRootPath(QDir::rootPath());
    setModel(fModel);
    for (int column = 1; column < fModel->columnCount(); ++column) {
        hideColumn(column);
    }
    // The folders on the way to the one shown are read, and sorted, after it is made current:
    // it is scrolled into sight again as they arrive, until the user takes over.
    connect(fModel, &QAbstractItemModel::rowsInserted, this, &TFolderTree::Reveal,
            Qt::QueuedConnection);
    connect(fModel, &QAbstractItemModel::layoutChanged, this, &TFolderTree::Reveal,
            Qt::QueuedConnection);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                emit FolderChosen(current.isValid() ? fModel->filePath(current) : QString());
            });
}

void TFolderTree::ShowFolder(const QString& path) {
    Populate();
    const QString folder = !path.isEmpty() && QFileInfo(path).isDir() ? path : QDir::homePath();
    const QModelIndex index = fModel->index(QDir(folder).absolutePath());
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
        expand(parent);
    }
    setCurrentIndex(index);
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    fRevealing = true;
}

void TFolderTree::Reveal() {
    if (fRevealing && currentIndex().isValid()) {
        scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    }
}

bool TFolderTree::viewportEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            fRevealing = false;
            break;
        default:
            break;
    }
    return QTreeView::viewportEvent(event);
}

void TFolderTree::keyPressEvent(QKeyEvent* event) {
    fRevealing = false;
    QTreeView::keyPressEvent(event);
}

QString TFolderTree::Folder() const {
    return fModel != nullptr && currentIndex().isValid() ? fModel->filePath(currentIndex())
                                                         : QString();
}

}  // namespace quillmere::shell
