#include "shell/models/image_list_model.h"

#include <QFileInfo>
#include <QPainter>

namespace quillmere::shell {

namespace {

QImage MakePlaceholder() {
    QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x55, 0x5b, 0x66), 2, Qt::DashLine));
    painter.drawRoundedRect(QRectF(8, 8, 144, 104), 6, 6);
    return image;
}

}  // namespace

TImageListModel::TImageListModel(bool captions, QObject* parent)
    : QAbstractListModel(parent), fPlaceholder(MakePlaceholder()), fCaptions(captions) {}

int TImageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(fEntries.size());
}

QVariant TImageListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const TEntry& entry = fEntries[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return fCaptions ? QFileInfo(entry.Path).fileName() : QVariant();
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
        case PathRole:
            return entry.Path;
        case Qt::DecorationRole:
            return entry.Thumbnail.isNull() ? fPlaceholder : entry.Thumbnail;
        default:
            return {};
    }
}

void TImageListModel::Append(const QString& path) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    fEntries.push_back({path, {}});
    endInsertRows();
}

void TImageListModel::Clear() {
    beginResetModel();
    fEntries.clear();
    endResetModel();
}

QString TImageListModel::Path(int row) const {
    return row >= 0 && row < rowCount() ? fEntries[static_cast<std::size_t>(row)].Path : QString();
}

QStringList TImageListModel::Paths() const {
    QStringList paths;
    for (const TEntry& entry : fEntries) {
        paths << entry.Path;
    }
    return paths;
}

void TImageListModel::SetThumbnail(const QString& path, const QImage& thumbnail) {
    for (std::size_t row = 0; row < fEntries.size(); ++row) {
        if (fEntries[row].Path == path) {
            fEntries[row].Thumbnail = thumbnail;
            const QModelIndex changed = index(static_cast<int>(row));
            emit dataChanged(changed, changed, {Qt::DecorationRole});
        }
    }
}

bool TImageListModel::HasThumbnail(int row) const {
    return row >= 0 && row < rowCount() &&
           !fEntries[static_cast<std::size_t>(row)].Thumbnail.isNull();
}

}  // namespace quillmere::shell
