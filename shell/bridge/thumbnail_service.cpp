/*
 * Serves thumbnails from the shared cache and, on a miss, queues one background job per path and
 * size on a pool of two threads. The job stamps the file, makes a thumbnail only when the cache
 * holds none for that stamp, and stores it. The finishing step then clears the pending mark and
 * emits Ready, after which the caller can call Thumbnail again and hit the cache.
 */
#include "shell/bridge/thumbnail_service.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include "shell/bridge/bitmap_image.h"

namespace quillmere::shell {

namespace {

TFileStamp StampOf(const QFileInfo& file) {
    return {file.lastModified().toMSecsSinceEpoch(), file.size()};
}

}  // namespace

QImage BrokenImagePicture(int size) {
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/quillmere/broken_image.svg"));
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(picture.rect()));
    return picture;
}

QImage MakeThumbnail(const QString& path, int size) {
    const QImage thumbnail = LoadThumbnail(path, size);
    return thumbnail.isNull() ? BrokenImagePicture(size) : thumbnail;
}

TThumbnailService::TThumbnailService(qsizetype cacheBound, QObject* parent)
    : TThumbnailSource(parent), fCache(cacheBound) {
    // Both cores: the window's thread mostly sleeps while thumbnails are made.
    fPool.setMaxThreadCount(2);
}

TThumbnailService::~TThumbnailService() {
    // Queued jobs are dropped first, so destruction waits only for the jobs already running, which
    // still write into fCache.
    fPool.clear();
    fPool.waitForDone();
}

QImage TThumbnailService::Thumbnail(const QString& path, int size) {
    if (std::optional<QImage> cached = fCache.Find(path, size)) {
        return *std::move(cached);
    }
    Request(path, size);
    // A null image means nothing is ready yet; Ready follows once the queued job has finished.
    return {};
}

void TThumbnailService::Request(const QString& path, int size) {
    if (fPending.contains({path, size})) {
        return;
    }
    fPending.insert({path, size});
    fThumbnails.Start(
        fPool, ++fPriority,
        [this, path, size] {
            const QFileInfo file(path);
            const TFileStamp stamp = StampOf(file);
            // The decode is skipped when the cached thumbnail was made from the file as it is
            // stamped now.
            if (!fCache.FindCurrent(path, size, stamp)) {
                fCache.Insert(path, size, stamp, MakeThumbnail(path, size));
            }
        },
        [this, path, size] { Deliver(path, size); });
}

void TThumbnailService::Deliver(const QString& path, int size) {
    fPending.remove({path, size});
    emit Ready(path, size);
}

void TThumbnailService::CancelPending() {
    fPool.clear();
    fPending.clear();
}

void TThumbnailService::WaitForDone() {
    fPool.waitForDone();
}

}  // namespace quillmere::shell
