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
    setSourceModel(&files);
    connect(&fThumbnails, &TThumbnailSource::Ready, this, &TThumbnailProxyModel::ThumbnailReady);
}

QVariant TThumbnailProxyModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DecorationRole || index.column() != 0) {
        if (role == Qt::ToolTipRole) {
            return FilePath(index);
        }
        return QIdentityProxyModel::data(index, role);
    }
    const QModelIndex source = mapToSource(index);
    if (fFiles.isDir(source)) {
        return QIdentityProxyModel::data(index, role);
    }
    const QImage thumbnail = fThumbnails.ScaledThumbnail(fFiles.filePath(source), fSize, fScale);
    return thumbnail.isNull() ? fPlaceholder : thumbnail;
}

void TThumbnailProxyModel::SetThumbnailSize(int size) {
    if (size == fSize) {
        return;
    }
    fSize = size;
    fPlaceholder = ThumbnailPlaceholder(size);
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
    if (size != TThumbnailSource::DevicePixels(fSize, fScale)) {
        return;
    }
    const QModelIndex source = fFiles.index(path);
    if (source.isValid()) {
        const QModelIndex changed = mapFromSource(source);
        emit dataChanged(changed, changed, {Qt::DecorationRole});
    }
}

}  // namespace quillmere::shell
