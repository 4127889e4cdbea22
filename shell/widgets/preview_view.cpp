/*
 * Shows one picture, shrunk to fit and centred, and in turnable mode turns left-button drags into
 * rotation angles. A press records the pointer's angle around the centre and the rotation at that
 * moment; each move adds the angle travelled since the press, keeps the result within one turn,
 * stores it and emits Turned.
 */
#include "shell/widgets/preview_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <numbers>

namespace quillmere::shell {

TPreviewView::TPreviewView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
}

void TPreviewView::SetPicture(const QImage& picture) {
    fPicture = picture;
    update();
}

void TPreviewView::Clear() {
    fIndex = -1;
    fRotation = 0;
    fPicture = {};
    update();
}

void TPreviewView::SetTurnable(bool turnable) {
    fTurnable = turnable;
    setCursor(turnable ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

QSize TPreviewView::PictureSize() const {
    // Example: a view 200x150 at a device pixel ratio of 1.5 asks for a 300x225 picture.
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

QRectF TPreviewView::PictureRect() const {
    if (fPicture.isNull()) {
        return {};
    }
    QSizeF shown = QSizeF(fPicture.size()) / devicePixelRatioF();
    // The picture is only ever shrunk: a 400x300 image at ratio 2 is 200x150 logical; in a 160x120
    // view it scales to 160x120, in a 300x200 view it stays 200x150 and sits at (50, 25).
    if (shown.width() > width() || shown.height() > height()) {
        shown.scale(QSizeF(size()), Qt::KeepAspectRatio);
    }
    return {QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown};
}

void TPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x16, 0x19, 0x1d));
    if (fPicture.isNull()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PictureRect(), fPicture);
}

double TPreviewView::AngleAt(QPointF point) const {
    // Example: a point straight above the centre gives atan2 of −90°, negated to 90°; a point
    // straight right gives 0°.
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Screen y grows downwards, so a clockwise drag gives a growing angle here; the tool
    // counts counter-clockwise.
    return -std::atan2(point.y() - centre.y(), point.x() - centre.x()) * 180 / std::numbers::pi;
}

void TPreviewView::mousePressEvent(QMouseEvent* event) {
    if (fTurnable && event->button() == Qt::LeftButton && !fPicture.isNull()) {
        fPressAngle = AngleAt(event->position());
        fPressRotation = fRotation;
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TPreviewView::mouseMoveEvent(QMouseEvent* event) {
    if (fTurnable && (event->buttons() & Qt::LeftButton) && !fPicture.isNull()) {
        double rotation = fPressRotation + AngleAt(event->position()) - fPressAngle;
        // The tool keeps within one turn either way, as the angle field does.
        rotation = std::fmod(rotation, 360.0);
        fRotation = rotation;
        emit Turned(rotation);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void TPreviewView::mouseReleaseEvent(QMouseEvent* event) {
    if (fTurnable) {
        setCursor(Qt::OpenHandCursor);
    }
    QWidget::mouseReleaseEvent(event);
}

void TPreviewView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !fPicture.isNull()) {
        emit EnlargeRequested();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace quillmere::shell
