/*
 * Turns logical thumbnail sizes into device-pixel requests on the source and draws the frame lists
 * show while a thumbnail is missing.
 */
#include "shell/models/thumbnail_source.h"

#include <QPainter>

namespace quillmere::shell {

QImage TThumbnailSource::ScaledThumbnail(const QString& path, int size, qreal scale) {
    // Size 128 at scale 1.5 asks for 192 device pixels; the ratio then makes the image paint at
    // 128.
    QImage thumbnail = Thumbnail(path, DevicePixels(size, scale));
    thumbnail.setDevicePixelRatio(scale);
    return thumbnail;
}

QImage ThumbnailPlaceholder(int size) {
    // The height is three quarters of the width by integer division, so size 100 gives 100x75, and
    // the frame is inset 8 pixels on each side.
    QImage image(size, size * 3 / 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x55, 0x5b, 0x66), 2, Qt::DashLine));
    painter.drawRoundedRect(QRectF(image.rect()).adjusted(8, 8, -8, -8), 6, 6);
    return image;
}

}  // namespace quillmere::shell
