/*
 * Keeps thumbnails in a list ordered from most to least recently used, plus a hash from path and
 * size to each list node, so that a lookup or a move to the front needs no search. Each public
 * method holds the one mutex for its whole run, and Touch and Evict are called only under it.
 * Insert replaces any entry with the same key, puts the new one first, then trims from the back.
 */
#include "shell/bridge/thumbnail_cache.h"

namespace quillmere::shell {

TThumbnailCache::TThumbnailCache(qsizetype byteBound) : fBound(byteBound) {}

std::optional<QImage> TThumbnailCache::Find(const QString& path, int size) {
    const std::lock_guard lock(fMutex);
    const auto found = fIndex.constFind(TKey{path, size});
    if (found == fIndex.constEnd()) {
        return std::nullopt;
    }
    // Touch splices the node to the front, so the front entry is the one found; splicing keeps the
    // hashed iterator valid.
    Touch(*found);
    return fOrder.front().Image;
}

std::optional<QImage> TThumbnailCache::FindCurrent(const QString& path, int size,
                                                   const TFileStamp& stamp) {
    const std::lock_guard lock(fMutex);
    const auto found = fIndex.constFind(TKey{path, size});
    if (found == fIndex.constEnd() || (*found)->Stamp != stamp) {
        return std::nullopt;
    }
    Touch(*found);
    return fOrder.front().Image;
}

void TThumbnailCache::Insert(const QString& path, int size, const TFileStamp& stamp,
                             const QImage& image) {
    const std::lock_guard lock(fMutex);
    const TKey key{path, size};
    if (const auto found = fIndex.constFind(key); found != fIndex.constEnd()) {
        // The replaced entry's bytes leave the total before its node is erased; the hash slot is
        // overwritten below.
        fBytes -= (*found)->Image.sizeInBytes();
        fOrder.erase(*found);
    }
    fOrder.push_front(TEntry{key, stamp, image});
    fIndex.insert(key, fOrder.begin());
    fBytes += image.sizeInBytes();
    Evict();
}

qsizetype TThumbnailCache::Bytes() const {
    const std::lock_guard lock(fMutex);
    return fBytes;
}

int TThumbnailCache::Count() const {
    const std::lock_guard lock(fMutex);
    return static_cast<int>(fIndex.size());
}

void TThumbnailCache::Touch(TOrder::iterator entry) {
    fOrder.splice(fOrder.begin(), fOrder, entry);
}

void TThumbnailCache::Evict() {
    // The newest entry stays even when it alone exceeds the bound: it is about to be painted.
    while (fBytes > fBound && fOrder.size() > 1) {
        const TEntry& oldest = fOrder.back();
        fBytes -= oldest.Image.sizeInBytes();
        fIndex.remove(oldest.Key);
        fOrder.pop_back();
    }
}

}  // namespace quillmere::shell
