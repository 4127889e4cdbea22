/*
 * Renders an SVG resource into an icon with two pixmaps, one per display scale.
 */
#include "shell/widgets/svg_picture.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace quillmere::shell {

QIcon SvgIcon(const QString& resource, int size) {
    QSvgRenderer renderer(resource);
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        // With the pixel ratio equal to the scale, both pixmaps have the logical size `size`: for
        // 16 they are 16x16 and 32x32 pixels.
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace quillmere::shell
