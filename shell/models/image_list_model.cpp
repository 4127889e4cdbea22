/*
 * Keeps an ordered list of image entries and presents them to Qt views as a flat list model; an
 * entry is either a file path or a picture held in memory with a thumbnail made in advance. File
 * thumbnails are asked of the shared thumbnail source each time a view reads the decoration. When
 * the source signals Ready for a path at the current device size, every row with that path is
 * announced as changed, so views ask again. A per-path count, kept in step by Insert, RemoveRows
 * and Clear, lets Contains answer without a scan and lets ThumbnailReady ignore paths that are not
 * in the list. MoveRows and RemoveRows accept unordered row lists with repeats and normalise them
 * first.
 */
#include "shell/models/image_list_model.h"

#include <QFileInfo>
#include <algorithm>

#include "shell/models/thumbnail_source.h"

namespace quillmere::shell {

namespace {

// Drops rows outside 0..count-1, then sorts the rest and removes duplicates, so callers can walk
// the rows in ascending order. For example, {5, 2, -1, 2} with a count of 4 gives {2}.
QList<int> SortedUnique(QList<int> rows, int count) {
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [count](int row) { return row < 0 || row >= count; }),
               rows.end());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

}  // namespace

TImageListModel::TImageListModel(bool captions, TThumbnailSource& thumbnails, int thumbnailSize,
                                 QObject* parent)
    : QAbstractListModel(parent),
      fThumbnails(thumbnails),
      fThumbnailSize(thumbnailSize),
      fPlaceholder(ThumbnailPlaceholder(thumbnailSize)),
      fCaptions(captions) {
    // Every Ready from the source reaches ThumbnailReady, which filters by size and by path before
    // it announces anything.
    connect(&fThumbnails, &TThumbnailSource::Ready, this, &TImageListModel::ThumbnailReady);
}

int TImageListModel::rowCount(const QModelIndex& parent) const {
    // Only the invisible root has children, so views never treat an entry as a parent.
    return parent.isValid() ? 0 : static_cast<int>(fEntries.size());
}

QVariant TImageListModel::data(const QModelIndex& index, int role) const {
    // checkIndex rejects rows out of range and indexes that have a valid parent, so the vector
    // access below stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const TEntry& entry = fEntries[static_cast<std::size_t>(index.row())];
    switch (role) {
        // Without captions the display role is empty and views draw only the decoration. A held
        // picture has an empty path, so its caption is empty too.
        case Qt::DisplayRole: return fCaptions ? QFileInfo(entry.Path).fileName() : QVariant();
        case Qt::ToolTipRole:
        case Qt::AccessibleTextRole:
        case PathRole:
            return entry.Path;
        case Qt::DecorationRole: {
            // A held picture has no file to make a thumbnail from, so the image given to
            // AppendHeld is returned unchanged.
            if (entry.Held) {
                return entry.HeldThumbnail;
            }
            // The source answers a null image while the thumbnail is still being made. The
            // placeholder stands in until ThumbnailReady announces the row again.
            const QImage thumbnail =
                fThumbnails.ScaledThumbnail(entry.Path, fThumbnailSize, fScale);
            return thumbnail.isNull() ? fPlaceholder : thumbnail;
        }
        default:
            return {};
    }
}

Qt::ItemFlags TImageListModel::flags(const QModelIndex& index) const {
    const Qt::ItemFlags flags = QAbstractListModel::flags(index);
    // Only real entries can be dragged; the root index keeps the base flags.
    return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

void TImageListModel::Append(const QString& path) {
    Insert(rowCount(), {path});
}

void TImageListModel::Insert(int row, const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    // Out-of-range rows are clamped: -3 inserts at the front, and any row past the end appends.
    row = std::clamp(row, 0, rowCount());
    // For 3 paths at row 2 the new rows are 2..4; the begin/end pair lets attached views and
    // persistent indexes shift the rows that follow.
    beginInsertRows({}, row, row + static_cast<int>(paths.size()) - 1);
    std::vector<TEntry> added;
    added.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        added.push_back({path, nullptr, {}});
        CountPath(path, 1);
    }
    fEntries.insert(fEntries.begin() + row, std::make_move_iterator(added.begin()),
                    std::make_move_iterator(added.end()));
    endInsertRows();
}

void TImageListModel::AppendHeld(std::shared_ptr<const TQmBitmap> picture,
                                 const QImage& thumbnail) {
    // Held entries are never passed to CountPath and have no path, so Contains never reports them.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    fEntries.push_back({QString(), std::move(picture), thumbnail});
    endInsertRows();
}

QList<int> TImageListModel::MoveRows(QList<int> rows, int before) {
    rows = SortedUnique(std::move(rows), rowCount());
    before = std::clamp(before, 0, rowCount());
    // When every requested row is out of range, nothing is emitted and the answer is empty.
    if (rows.isEmpty()) {
        return {};
    }
    // The moved entries land where `before` stands once they are taken out.
    const int target =
        before - static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                                [before](int row) { return row < before; }));
    // Example: with entries A B C D E, rows {1, 3} and before 4, both rows lie before 4, so target
    // is 2. The unmoved rows give the order 0 2 4, and inserting 1 3 at position 2 gives 0 2 1 3
    // 4, that is A C B D E, with B and D standing before E.
    std::vector<int> order;  // new position -> old row
    std::vector<bool> moved(fEntries.size(), false);
    for (const int row : rows) {
        moved[static_cast<std::size_t>(row)] = true;
    }
    for (int row = 0; row < rowCount(); ++row) {
        if (!moved[static_cast<std::size_t>(row)]) {
            order.push_back(row);
        }
    }
    // The moved rows go in as one block in ascending order, which keeps their present relative
    // order.
    order.insert(order.begin() + target, rows.begin(), rows.end());

    // A layout change, rather than removing and inserting rows, keeps selections and the current
    // item. The hint tells views that only the vertical order changes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::vector<TEntry> reordered;
    reordered.reserve(order.size());
    for (std::size_t position = 0; position < order.size(); ++position) {
        // newRowOf inverts order (old row to new position), so each persistent index can be mapped
        // to its new row.
        newRowOf[static_cast<std::size_t>(order[position])] = static_cast<int>(position);
        reordered.push_back(std::move(fEntries[static_cast<std::size_t>(order[position])]));
    }
    fEntries = std::move(reordered);
    // Persistent indexes must be remapped between the two layout signals; otherwise views would
    // keep the old row numbers.
    const QModelIndexList persistent = persistentIndexList();
    QModelIndexList updated;
    for (const QModelIndex& old : persistent) {
        updated << index(newRowOf[static_cast<std::size_t>(old.row())]);
    }
    changePersistentIndexList(persistent, updated);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);

    // The moved block occupies target..target+n-1; in the example above that is rows 2 and 3.
    QList<int> result;
    for (int i = 0; i < rows.size(); ++i) {
        result << target + i;
    }
    return result;
}

void TImageListModel::RemoveRows(QList<int> rows) {
    rows = SortedUnique(std::move(rows), rowCount());
    // Runs of neighbouring rows at a time, from the end, so that the rows still to go keep
    // their numbers.
    while (!rows.isEmpty()) {
        // For rows {1, 2, 3, 6}, the first run is 6..6 and the second is 1..3, removed with one
        // beginRemoveRows.
        const int last = rows.takeLast();
        int first = last;
        while (!rows.isEmpty() && rows.last() == first - 1) {
            first = rows.takeLast();
        }
        beginRemoveRows({}, first, last);
        for (int row = first; row <= last; ++row) {
            // Counts are lowered while the paths are still in the vector, before the erase.
            CountPath(fEntries[static_cast<std::size_t>(row)].Path, -1);
        }
        fEntries.erase(fEntries.begin() + first, fEntries.begin() + last + 1);
        endRemoveRows();
    }
}

void TImageListModel::Clear() {
    // A reset drops everything at once. The path counts are cleared with it because no entry
    // remains.
    beginResetModel();
    fEntries.clear();
    fPathCount.clear();
    endResetModel();
}

void TImageListModel::SetScale(qreal scale) {
    // The comparison is exact, so setting the same scale again emits nothing.
    if (scale == fScale) {
        return;
    }
    fScale = scale;
    if (rowCount() > 0) {
        // The device-pixel size of every file thumbnail depends on the scale, so every row's
        // decoration is announced. An empty list is skipped because index(-1) would be invalid.
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
    }
}

QString TImageListModel::Path(int row) const {
    // Out-of-range rows answer a null string, as held entries do.
    return row >= 0 && row < rowCount() ? fEntries[static_cast<std::size_t>(row)].Path : QString();
}

QStringList TImageListModel::Paths() const {
    QStringList paths;
    for (const TEntry& entry : fEntries) {
        paths << entry.Path;
    }
    return paths;
}

bool TImageListModel::HasThumbnail(int row) const {
    if (row < 0 || row >= rowCount()) {
        return false;
    }
    const TEntry& entry = fEntries[static_cast<std::size_t>(row)];
    // For a file this asks the source again at the current scale; a null answer means the
    // placeholder is what is shown.
    return entry.Held ? !entry.HeldThumbnail.isNull()
                      : !fThumbnails.ScaledThumbnail(entry.Path, fThumbnailSize, fScale).isNull();
}

void TImageListModel::ThumbnailReady(const QString& path, int size) {
    // A Ready for any other device size belongs to another list or an earlier scale. For example,
    // size 120 at scale 1.5 accepts only 180.
    if (size != TThumbnailSource::DevicePixels(fThumbnailSize, fScale) ||
        !fPathCount.contains(path)) {
        return;
    }
    // A path may stand in several rows, so every row is checked.
    for (std::size_t row = 0; row < fEntries.size(); ++row) {
        if (fEntries[row].Path == path) {
            const QModelIndex changed = index(static_cast<int>(row));
            emit dataChanged(changed, changed, {Qt::DecorationRole});
        }
    }
}

void TImageListModel::CountPath(const QString& path, int change) {
    // Empty paths, as held pictures have, are never counted.
    if (path.isEmpty()) {
        return;
    }
    // value answers 0 for an unknown path. A count falling to 0 removes the key, so the hash holds
    // only positive counts: a path added twice goes 1, 2, then 1, then disappears.
    const int count = fPathCount.value(path) + change;
    if (count > 0) {
        fPathCount.insert(path, count);
    } else {
        fPathCount.remove(path);
    }
}

}  // namespace quillmere::shell
