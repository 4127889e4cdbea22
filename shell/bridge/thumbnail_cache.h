#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QString>
#include <list>
#include <mutex>
#include <optional>

namespace quillmere::shell {

/// What a thumbnail was made from: the file's modification time and size. A file written again
/// under the same name gets a new stamp, so its old thumbnail is not shown for it.
struct TFileStamp {
    qint64 ModifiedMs = 0;
    qint64 Bytes = -1;
    friend bool operator==(const TFileStamp&, const TFileStamp&) = default;
};

/// The thumbnails made so far, keyed by path and size, the least recently used dropped first
/// once their pixels exceed the bound. Shared between the window's thread, which looks up what
/// it paints, and the thumbnail workers, which check a file's stamp before decoding it again.
class TThumbnailCache {
  public:
    explicit TThumbnailCache(qsizetype byteBound);

    /// The thumbnail last made for that path and size, whatever the file's stamp now is.
    std::optional<QImage> Find(const QString& path, int size);
    /// The thumbnail made from the file as it is stamped now.
    std::optional<QImage> FindCurrent(const QString& path, int size, const TFileStamp& stamp);
    void Insert(const QString& path, int size, const TFileStamp& stamp, const QImage& image);

    qsizetype Bytes() const;
    qsizetype Bound() const { return fBound; }
    int Count() const;

  private:
    struct TKey {
        QString Path;
        int Size;
        friend bool operator==(const TKey&, const TKey&) = default;
        friend size_t qHash(const TKey& key, size_t seed) {
            return qHashMulti(seed, key.Path, key.Size);
        }
    };
    struct TEntry {
        TKey Key;
        TFileStamp Stamp;
        QImage Image;
    };
    using TOrder = std::list<TEntry>;

    void Touch(TOrder::iterator entry);
    void Evict();

    mutable std::mutex fMutex;
    const qsizetype fBound;
    qsizetype fBytes = 0;
    /// Most recently used first.
    TOrder fOrder;
    QHash<TKey, TOrder::iterator> fIndex;
};

}  // namespace quillmere::shell
