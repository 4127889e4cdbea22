/*
 * An overlay on the whole parent comparing two pictures at a movable line. The constructor sizes
 * it to the parent once, shows, raises and focuses it, and WA_DeleteOnClose makes each way of
 * closing it delete it. A press or drag sets the split from the pointer's x within the picture
 * rectangle; painting draws the after picture in full, then the before picture clipped to the left
 * of the line.
 */
#include "shell/widgets/split_preview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

namespace quillmere::shell {

TSplitPreview::TSplitPreview(const QImage& before, const QImage& after, QWidget* parent)
    : QWidget(parent), fBefore(before), fAfter(after) {
    setObjectName(QStringLiteral("SplitPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::SplitHCursor);
    // The parent must not be null; the overlay takes the parent's size here and is not resized
    // with it afterwards.
    setGeometry(parent->rect());
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("ButtonSplitPreviewClose"));
    close->setText(QStringLiteral("Schließen"));
    close->setAccessibleName(close->text());
    close->setCursor(Qt::ArrowCursor);
    close->move(12, 12);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    show();
    raise();
    setFocus();
}

void TSplitPreview::SetSplit(double split) {
    fSplit = std::clamp(split, 0.0, 1.0);
    update();
}

QRectF TSplitPreview::PictureRect() const {
    // The 48 at the top keeps the picture clear of the close button placed at (12, 12).
    const QRectF area = QRectF(rect()).adjusted(12, 48, -12, -12);
    QSizeF shown = QSizeF(fAfter.size()) / devicePixelRatioF();
    // Unlike the panel preview, this scales up as well as down to fill the area.
    shown.scale(area.size(), Qt::KeepAspectRatio);
    return {area.center() - QPointF(shown.width() / 2, shown.height() / 2), shown};
}

void TSplitPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x16, 0x19, 0x1d, 245));
    if (fAfter.isNull()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = PictureRect();
    const qreal line = target.left() + fSplit * target.width();
    painter.drawImage(target, fAfter);
    // The part left of the line shows the picture before the action.
    painter.save();
    painter.setClipRect(QRectF(target.left(), target.top(), line - target.left(), target.height()));
    painter.drawImage(target, fBefore);
    painter.restore();
    painter.setPen(QPen(QColor(0x33, 0xc7, 0x40), 2));
    painter.drawLine(QPointF(line, target.top()), QPointF(line, target.bottom()));
}

void TSplitPreview::mousePressEvent(QMouseEvent* event) {
    // Forwarding the press makes a click jump the line to the pointer, not only a drag.
    mouseMoveEvent(event);
}

void TSplitPreview::mouseMoveEvent(QMouseEvent* event) {
    const QRectF target = PictureRect();
    if (target.width() > 0 && (event->buttons() & Qt::LeftButton)) {
        // Example: a picture 400 wide starting at x 100 and a pointer at x 200 give a split of
        // 0.25; a pointer left of the picture clamps to 0.
        SetSplit((event->position().x() - target.left()) / target.width());
    }
}

void TSplitPreview::mouseDoubleClickEvent(QMouseEvent*) {
    close();
}

void TSplitPreview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace quillmere::shell
