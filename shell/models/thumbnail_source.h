#pragma once

#include <QImage>
#include <QObject>
#include <QString>

namespace quillmere::shell {

/// Where the lists get their thumbnails: what is made already at once, the rest later. Lists
/// ask while they paint, so asking never waits for a decode.
class TThumbnailSource : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    /// The thumbnail of the file at most `size` pixels on its longer side, or a null image
    /// while it is being made; Ready follows then.
    virtual QImage Thumbnail(const QString& path, int size) = 0;
    /// Makes the thumbnail again when the file changed since it was made; Ready follows.
    virtual void Request(const QString& path, int size) = 0;
    /// The thumbnail for a screen of `scale` device pixels per pixel: made that much larger,
    /// and marked to paint at `size` pixels, so that it stays sharp. Null while being made.
    QImage ScaledThumbnail(const QString& path, int size, qreal scale);
    /// The size in device pixels a thumbnail of `size` pixels is made at on that screen.
    static int DevicePixels(int size, qreal scale) { return qRound(size * scale); }

  signals:
    /// A thumbnail of that file and size has been made.
    void Ready(const QString& path, int size);
};

/// A dashed frame of `size` x 3/4 `size` pixels: the picture of a thumbnail on its way.
QImage ThumbnailPlaceholder(int size);

}  // namespace quillmere::shell
