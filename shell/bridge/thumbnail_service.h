#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QThreadPool>

namespace quillmere::shell {

/// Makes thumbnails of image files on a pool of its own, so that the window's thread never
/// waits for a decode. Each finished thumbnail arrives as Ready on the window's thread.
class TThumbnailService : public QObject {
    Q_OBJECT
  public:
    static constexpr int DefaultSize = 160;

    explicit TThumbnailService(QObject* parent = nullptr);
    /// Waits for the thumbnails in progress; those not yet started are dropped.
    ~TThumbnailService() override;

    void Request(const QString& path, int size = DefaultSize);
    /// Drops the requests not yet started.
    void CancelPending();
    /// Waits until every requested thumbnail has been delivered to the pool's callers.
    void WaitForDone();

  signals:
    void Ready(const QString& path, const QImage& thumbnail);

  private:
    QThreadPool fPool;
};

}  // namespace quillmere::shell
