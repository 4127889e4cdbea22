/*
 * Wraps a QFileSystemModel row for row and replaces the column-0 decoration of files with
 * thumbnails from the shared source, falling back to the placeholder while one is missing. The
 * first time a path's decoration is read, it also sends a Request so the source can compare its
 * cached thumbnail with the file. fChecked records which paths have had that check; source row
 * inserts, source data changes and CheckAgain clear entries from it. Ready signals at the current
 * device size become dataChanged for that file's row.
 */
#include "shell/models/thumbnail_proxy_model.h"

#include <QFileSystemModel>

#include "shell/models/thumbnail_source.h"

namespace quillmere::shell {

TThumbnailProxyModel::TThumbnailProxyModel(QFileSystemModel& files, TThumbnailSource& thumbnails,
                                           int size, QObject* parent)
    : QIdentityProxyModel(parent),
      fFiles(files),
      fThumbnails(thumbnails),
      fSize(size),
      fPlaceholder(ThumbnailPlaceholder(size)) {
    // The members are set before the source is attached, so mapping and the connections below can
    // use them.
    setSourceModel(&files);
    connect(&fThumbnails, &TThumbnailSource::Ready, this, &TThumbnailProxyModel::ThumbnailReady);
    // A file the file-system model reports as new or changed (a picture saved again under its
    // name) is checked against its cached thumbnail when it is painted next.
    const auto forget = [this](const QModelIndex& folder, int first, int last) {
        for (int row = first; row <= last; ++row) {
            // Removing the path makes the next data call for it send a fresh Request.
            fChecked.remove(fFiles.filePath(fFiles.index(row, 0, folder)));
        }
    };
    connect(&files, &QAbstractItemModel::rowsInserted, this, forget);
    connect(&files, &QAbstractItemModel::dataChanged, this,
            [this, forget](const QModelIndex& first, const QModelIndex& last) {
                forget(first.parent(), first.row(), last.row());
                // The decoration role is named explicitly, so views fetch the thumbnail again
                // whatever roles the source reported.
                emit dataChanged(mapFromSource(first), mapFromSource(last), {Qt::DecorationRole});
            });
}

void TThumbnailProxyModel::CheckAgain() {
    fChecked.clear();
}

QVariant TThumbnailProxyModel::data(const QModelIndex& index, int role) const {
    // Other roles and other columns pass through, except the tooltip, which becomes the full path
    // in every column.
    if (role != Qt::DecorationRole || index.column() != 0) {
        if (role == Qt::ToolTipRole) {
            return FilePath(index);
        }
        return QIdentityProxyModel::data(index, role);
    }
    const QModelIndex source = mapToSource(index);
    // Folders keep the file-system model's own icon.
    if (fFiles.isDir(source)) {
        return QIdentityProxyModel::data(index, role);
    }
    const QString path = fFiles.filePath(source);
    // data is const, which is why fChecked is mutable.
    if (!fChecked.contains(path)) {
        // The cached thumbnail shows at once; the worker looks at the file's stamp meanwhile.
        fChecked.insert(path);
        fThumbnails.Request(path, TThumbnailSource::DevicePixels(fSize, fScale));
    }
    const QImage thumbnail = fThumbnails.ScaledThumbnail(path, fSize, fScale);
    return thumbnail.isNull() ? fPlaceholder : thumbnail;
}

void TThumbnailProxyModel::SetThumbnailSize(int size) {
    if (size == fSize) {
        return;
    }
    fSize = size;
    fPlaceholder = ThumbnailPlaceholder(size);
    // An empty layout change makes attached views lay out and repaint their entries, reading the
    // decoration again at the new size.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void TThumbnailProxyModel::SetScale(qreal scale) {
    if (scale == fScale) {
        return;
    }
    fScale = scale;
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

QString TThumbnailProxyModel::FilePath(const QModelIndex& index) const {
    return index.isValid() ? fFiles.filePath(mapToSource(index)) : QString();
}

void TThumbnailProxyModel::ThumbnailReady(const QString& path, int size) {
    // For example, at size 96 and scale 2, only a Ready for 192 device pixels is taken.
    if (size != TThumbnailSource::DevicePixels(fSize, fScale)) {
        return;
    }
    const QModelIndex source = fFiles.index(path);
    // A path the file-system model has not loaded gives an invalid index, and nothing is emitted.
    if (source.isValid()) {
        const QModelIndex changed = mapFromSource(source);
        emit dataChanged(changed, changed, {Qt::DecorationRole});
    }
}

}  // namespace quillmere::shell
