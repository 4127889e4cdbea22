#pragma once

#include <QIdentityProxyModel>
#include <QImage>
#include <QSet>

class QFileSystemModel;

namespace quillmere::shell {

class TThumbnailSource;

/// The files of a file-system model with thumbnails as their decoration: the explorer's
/// view of a folder. A thumbnail is asked for only when its entry is painted, so a folder of
/// thousands of images costs only what is on screen.
class TThumbnailProxyModel : public QIdentityProxyModel {
    Q_OBJECT
  public:
    TThumbnailProxyModel(QFileSystemModel& files, TThumbnailSource& thumbnails, int size,
                         QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;

    int ThumbnailSize() const { return fSize; }
    /// Every entry's thumbnail is made again at the new size, as it is painted.
    void SetThumbnailSize(int size);
    /// Thumbnails are made for a screen of this many device pixels per pixel.
    void SetScale(qreal scale);
    QString FilePath(const QModelIndex& index) const;
    /// Each file's thumbnail is checked against the file when it is painted next: the files may
    /// have been written again since (a folder shown once more).
    void CheckAgain();

  private:
    void ThumbnailReady(const QString& path, int size);

    QFileSystemModel& fFiles;
    TThumbnailSource& fThumbnails;
    int fSize;
    qreal fScale = 1;
    QImage fPlaceholder;
    /// Files whose cached thumbnail has been checked against their stamp.
    mutable QSet<QString> fChecked;
};

}  // namespace quillmere::shell
