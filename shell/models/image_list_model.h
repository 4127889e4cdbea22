#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QString>
#include <vector>

namespace quillmere::shell {

/// A list of image files with their thumbnails, in the order they were added: the preview list
/// of a job and the stored files of a run. The display text is the file name, the decoration
/// the thumbnail (a placeholder until it arrives), and PathRole the full path.
class TImageListModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum TRoles { PathRole = Qt::UserRole + 1 };

    /// Without captions the display text is empty: the preview list shows thumbnails only.
    explicit TImageListModel(bool captions, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void Append(const QString& path);
    void Clear();
    QString Path(int row) const;
    QStringList Paths() const;
    /// Sets the thumbnail of every entry of that path.
    void SetThumbnail(const QString& path, const QImage& thumbnail);
    bool HasThumbnail(int row) const;

  private:
    struct TEntry {
        QString Path;
        QImage Thumbnail;
    };
    std::vector<TEntry> fEntries;
    QImage fPlaceholder;
    bool fCaptions;
};

}  // namespace quillmere::shell
