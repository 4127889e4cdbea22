/*
 * Lists the files of one folder that match the name filters as thumbnails. A file-system model
 * reads the folder, the thumbnail proxy wraps it, and the view shows either the proxy or no model
 * at all. ShowFolder and ShowNothing switch between these two, and a watcher on the shown folder
 * empties the view once that folder is gone. Every selection change is folded into
 * fSelectionOrder, which dragging and Insert hand out in the order the user picked. Ctrl with the
 * wheel, and any resize, refit the grid through SetThumbnailSize and FitGrid.
 */
#include "shell/widgets/explorer_view.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>

#include "shell/models/thumbnail_proxy_model.h"
#include "shell/widgets/thumbnail_delegate.h"

namespace quillmere::shell {

namespace {

// Thumbnail widths in pixels; each wheel notch with Ctrl changes the size by SizeStep.
constexpr int MinimumSize = 64;
constexpr int MaximumSize = 256;
constexpr int SizeStep = 32;

/// The explorer paints thumbnails, so the file-system model need not look up each file's type
/// for an icon.
class TNoIcons : public QAbstractFileIconProvider {
  public:
    QIcon icon(IconType) const override { return {}; }
    QIcon icon(const QFileInfo&) const override { return {}; }
};

/// Shared by every explorer; it outlives their models, which do not own it.
TNoIcons& NoIcons() {
    // Built on first use and kept until the program ends, so the pointer each model holds stays
    // valid.
    static TNoIcons icons;
    return icons;
}

}  // namespace

TExplorerView::TExplorerView(TThumbnailSource& thumbnails, const QStringList& nameFilters,
                             QWidget* parent)
    : QListView(parent), fFiles(new QFileSystemModel(this)) {
    fFiles->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    fFiles->setNameFilters(nameFilters);
    // Files that miss the filters are hidden rather than shown greyed out.
    fFiles->setNameFilterDisables(false);
    fFiles->setReadOnly(true);
    fFiles->setIconProvider(&NoIcons());
    // The proxy starts at the same 128 that the view sets below.
    fProxy = new TThumbnailProxyModel(*fFiles, thumbnails, 128, this);

    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::Batched);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionRectVisible(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setTextElideMode(Qt::ElideMiddle);
    setItemDelegate(new TThumbnailDelegate(this));
    // The view has no model until a folder is shown.
    ShowNothing();
    SetThumbnailSize(128);

    connect(fFiles, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        // The model reports every folder it finishes reading, so only the shown one emits; QDir
        // compares the two as folders rather than as strings.
        if (QDir(path) == QDir(fFolder)) {
            emit FolderLoaded();
        }
    });
    // A folder that disappears while it is shown leaves an empty view.
    connect(&fWatcher, &QFileSystemWatcher::directoryChanged, this,
            &TExplorerView::CheckFolderStillThere);
}

void TExplorerView::ShowFolder(const QString& path) {
    fFolder = path;
    fSelectionOrder.clear();
    // An empty path, or one that is not a folder, leaves the view empty with no folder remembered.
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        ShowNothing();
        return;
    }
    // Setting the proxy again would give the view a fresh selection model, so it is set only when
    // the view shows nothing.
    if (model() != fProxy) {
        UseModel(fProxy);
    }
    fProxy->CheckAgain();
    // setRootPath starts reading the folder and returns a source index, which the view needs as a
    // proxy index.
    const QModelIndex root = fFiles->setRootPath(path);
    setRootIndex(fProxy->mapFromSource(root));
    Watch(path);
}

void TExplorerView::Watch(const QString& folder) {
    // At most one folder is watched: the one shown, or none.
    if (!fWatcher.directories().isEmpty()) {
        fWatcher.removePaths(fWatcher.directories());
    }
    if (!folder.isEmpty()) {
        fWatcher.addPath(folder);
    }
}

void TExplorerView::ShowNothing() {
    fFolder.clear();
    fSelectionOrder.clear();
    Watch(QString());
    UseModel(nullptr);
}

/// The view makes a selection model for each model it is given and leaves the old one to us.
void TExplorerView::UseModel(QAbstractItemModel* model) {
    // Taken before setModel, which replaces it with a selection model for the new model;
    // TrackSelection is connected to each new one.
    const QItemSelectionModel* old = selectionModel();
    setModel(model);
    delete old;
    if (model != nullptr) {
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TExplorerView::TrackSelection);
    }
}

void TExplorerView::CheckFolderStillThere() {
    // The watcher also fires for files added or removed inside the folder; only a folder that is
    // no longer there empties the view.
    if (!fFolder.isEmpty() && !QFileInfo(fFolder).isDir()) {
        ShowNothing();
    }
}

void TExplorerView::SetThumbnailSize(int size) {
    // E.g. 200 gives icons 200 by 150; 300 is cut to 256 by 192.
    size = std::clamp(size, MinimumSize, MaximumSize);
    fProxy->SetThumbnailSize(size);
    setIconSize(QSize(size, size * 3 / 4));
    FitGrid();
}

/// The columns share the width evenly, so that no wide gap is left at the right.
void TExplorerView::FitGrid() {
    // Each cell gets 24 pixels beyond its icon. E.g. icons 128 wide in a viewport 800 wide: least
    // is 152, columns are (800 - 8) / 152 = 5, and each cell is 160 wide.
    const int least = iconSize().width() + 24;
    const int width = viewport()->width();
    // The view wraps a little before its full width.
    const int columns = std::max(1, (width - 8) / least);
    setGridSize(
        QSize(std::max(least, width / columns), iconSize().height() + fontMetrics().height() + 20));
}

void TExplorerView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    // On a screen with a ratio of 2, the proxy makes thumbnails with twice the pixels.
    fProxy->SetScale(devicePixelRatioF());
}

void TExplorerView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    FitGrid();
}

int TExplorerView::ThumbnailSize() const {
    return fProxy->ThumbnailSize();
}

QStringList TExplorerView::OrderedSelection() const {
    return fSelectionOrder;
}

QStringList TExplorerView::ShownFiles() const {
    QStringList files;
    if (model() == nullptr) {
        return files;
    }
    // Rows under the root in the proxy's order, which is the view's order.
    for (int row = 0; row < model()->rowCount(rootIndex()); ++row) {
        files << fProxy->FilePath(model()->index(row, 0, rootIndex()));
    }
    return files;
}

void TExplorerView::TrackSelection(const QItemSelection& selected,
                                   const QItemSelection& deselected) {
    // Deselected rows may arrive with several columns; removeAll drops the path whichever column
    // it came by.
    for (const QModelIndex& index : deselected.indexes()) {
        fSelectionOrder.removeAll(fProxy->FilePath(index));
    }
    for (const QModelIndex& index : selected.indexes()) {
        const QString path = fProxy->FilePath(index);
        // Only column 0 adds a path, and a path already listed keeps its place, so each path
        // appears once, in the order it was first selected.
        if (index.column() == 0 && !fSelectionOrder.contains(path)) {
            fSelectionOrder << path;
        }
    }
}

void TExplorerView::startDrag(Qt::DropActions) {
    // The whole ordered selection is carried, not only the row under the press.
    const QStringList paths = OrderedSelection();
    if (paths.isEmpty()) {
        return;
    }
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    auto* carried = new QMimeData;
    carried->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(carried);
    // The drag shows the current item's thumbnail at half the icon size; without one it carries no
    // picture.
    const QImage picture = currentIndex().data(Qt::DecorationRole).value<QImage>();
    if (!picture.isNull()) {
        drag->setPixmap(QPixmap::fromImage(
            picture.scaled(iconSize() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // Only copying is offered, whatever actions the caller allows.
    drag->exec(Qt::CopyAction);
}

void TExplorerView::keyPressEvent(QKeyEvent* event) {
    // Insert without a selection goes on to the list view.
    if (event->key() == Qt::Key_Insert && !OrderedSelection().isEmpty()) {
        emit AddRequested(OrderedSelection());
        return;
    }
    QListView::keyPressEvent(event);
}

/// Ctrl with the wheel makes the thumbnails larger or smaller.
void TExplorerView::wheelEvent(QWheelEvent* event) {
    if (!event->modifiers().testFlag(Qt::ControlModifier)) {
        QListView::wheelEvent(event);
        return;
    }
    // One wheel notch is 120; smaller deltas round to no step, but the event is still accepted, so
    // the view does not scroll.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0) {
        SetThumbnailSize(ThumbnailSize() + steps * SizeStep);
        emit ThumbnailSizeChanged(ThumbnailSize());
    }
    event->accept();
}

}  // namespace quillmere::shell
