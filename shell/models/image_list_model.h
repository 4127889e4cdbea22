#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

namespace quillmere {
class TQmBitmap;
}

namespace quillmere::shell {

class TThumbnailSource;

/// A list of images in processing order: the preview list of a job, or the stored files of a
/// run. An entry is an image file, or a picture held in memory (taken from the clipboard),
/// which has no path. The display text is the file name when the list has captions, the
/// decoration the thumbnail (a placeholder until it arrives), and PathRole the full path.
class TImageListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum TRoles { PathRole = Qt::UserRole + 1 };

    /// One entry: a file's path, or a held picture with the thumbnail made of it.
    struct TEntry {
        QString Path;
        std::shared_ptr<const TQmBitmap> Held;
        QImage HeldThumbnail;
    };

    /// Without captions the display text is empty: the preview list shows thumbnails only.
    /// Thumbnails of files come from `thumbnails` at `thumbnailSize`.
    TImageListModel(bool captions, TThumbnailSource& thumbnails, int thumbnailSize,
                    QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void Append(const QString& path);
    /// Inserts the files before `row` (clamped to the list), in the order given.
    void Insert(int row, const QStringList& paths);
    void AppendHeld(std::shared_ptr<const TQmBitmap> picture, const QImage& thumbnail);
    /// Moves the rows, in their present order, before the entry that is at `before` now
    /// (rowCount() for the end). Answers the rows they have afterwards.
    QList<int> MoveRows(QList<int> rows, int before);
    void RemoveRows(QList<int> rows);
    void Clear();

    /// Thumbnails are made for a screen of this many device pixels per pixel.
    void SetScale(qreal scale);

    QString Path(int row) const;
    QStringList Paths() const;
    /// Whether a file entry has exactly this path.
    bool Contains(const QString& path) const { return fPathCount.contains(path); }
    const std::vector<TEntry>& Entries() const { return fEntries; }
    /// Whether the entry's thumbnail is there, rather than the placeholder.
    bool HasThumbnail(int row) const;

  private:
    void ThumbnailReady(const QString& path, int size);
    void CountPath(const QString& path, int change);

    std::vector<TEntry> fEntries;
    QHash<QString, int> fPathCount;
    TThumbnailSource& fThumbnails;
    int fThumbnailSize;
    qreal fScale = 1;
    QImage fPlaceholder;
    bool fCaptions;
};

}  // namespace quillmere::shell
