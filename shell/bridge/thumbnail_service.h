#pragma once

#include <QImage>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <utility>

#include "shell/bridge/background_work.h"
#include "shell/bridge/thumbnail_cache.h"
#include "shell/models/thumbnail_source.h"

namespace quillmere::shell {

/// Makes thumbnails of image files on a pool of its own, so that the window's thread never
/// waits for a decode, and keeps them in a bounded cache. A file that cannot be read gets the
/// broken-image picture.
class TThumbnailService : public TThumbnailSource {
    Q_OBJECT
  public:
    static constexpr int DefaultSize = 160;
    /// About 800 thumbnails of 160 x 120 pixels.
    static constexpr qsizetype DefaultCacheBound = qsizetype(64) << 20;

    explicit TThumbnailService(qsizetype cacheBound = DefaultCacheBound, QObject* parent = nullptr);
    /// Waits for the thumbnails in progress; those not yet started are dropped.
    ~TThumbnailService() override;

    QImage Thumbnail(const QString& path, int size) override;
    void Request(const QString& path, int size = DefaultSize) override;
    /// Drops the requests not yet started.
    void CancelPending();
    /// Waits until every requested thumbnail has been made.
    void WaitForDone();

    const TThumbnailCache& Cache() const { return fCache; }

  private:
    void Deliver(const QString& path, int size);

    TThumbnailCache fCache;
    QThreadPool fPool;
    /// Requests on their way, so that a list painting again does not ask twice.
    QSet<std::pair<QString, int>> fPending;
    /// The newest request goes first: it is what the user looks at now.
    int fPriority = 0;
    TBackgroundWork fThumbnails{this};
};

/// The thumbnail of a file as the service makes it: decoded small (JPEG files by the decoder's
/// own scaling), upright, resampled to at most `size` pixels on the longer side; the
/// broken-image picture when the file cannot be read. Runs on any thread.
QImage MakeThumbnail(const QString& path, int size);

/// The broken-image picture, `size` pixels square.
QImage BrokenImagePicture(int size);

}  // namespace quillmere::shell
