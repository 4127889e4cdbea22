/*
 * Draws and edits a TCurveModel on a square plot that maps levels 0 to 255 on both axes.
 * PositionOf and LevelsAt convert between levels and pixels inside Plot, and PointAt finds the
 * first control point within 7 pixels on both axes of a position. A left press picks the point
 * under it or adds one there, dragging moves the picked point, and a double click or Delete or
 * Backspace removes the picked point unless it is the first or last. The picked point is kept in
 * the model, not here; each change to the points repaints and emits CurveChanged.
 */
#include "shell/widgets/curve_editor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace quillmere::shell {

namespace {

constexpr qreal Margin = 8;
constexpr qreal PointReach = 7;

QColor ChannelColour(TCurveChannel channel) {
    switch (channel) {
        case TCurveChannel::Red:
            return {0xe5, 0x48, 0x48};
        case TCurveChannel::Green:
            return {0x33, 0xc7, 0x40};
        case TCurveChannel::Blue:
            return {0x4c, 0x8d, 0xf6};
        case TCurveChannel::Master:
            break;
    }
    return {0xe8, 0xea, 0xed};
}

}  // namespace

TCurveEditor::TCurveEditor(TCurveModel& curve, QWidget* parent) : QWidget(parent), fCurve(curve) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setMinimumSize(200, 200);
}

QSize TCurveEditor::sizeHint() const {
    return {256, 256};
}

QRectF TCurveEditor::Plot() const {
    // The plot is the largest centred square inside an 8 pixel margin: a 300 by 200 widget gives a
    // side of 184 at left 58, top 8.
    const qreal side = std::min(width(), height()) - 2 * Margin;
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

QPointF TCurveEditor::PositionOf(int x, int y) const {
    const QRectF plot = Plot();
    // y is inverted so that level 0 is at the plot's bottom and 255 at its top.
    return {plot.left() + x * plot.width() / 255.0, plot.bottom() - y * plot.height() / 255.0};
}

QPoint TCurveEditor::LevelsAt(QPointF position) const {
    const QRectF plot = Plot();
    // The inverse of PositionOf, rounded and clamped, so a press in the margin gives an edge
    // level.
    const int x = qRound((position.x() - plot.left()) * 255.0 / plot.width());
    const int y = qRound((plot.bottom() - position.y()) * 255.0 / plot.height());
    return {std::clamp(x, 0, 255), std::clamp(y, 0, 255)};
}

int TCurveEditor::PointAt(QPointF position) const {
    for (int i = 0; i < fCurve.PointCount(); ++i) {
        const QPoint point = fCurve.Point(i);
        const QPointF at = PositionOf(point.x(), point.y());
        // A square hit test; where points overlap, the one first in the model wins.
        if (std::abs(at.x() - position.x()) <= PointReach &&
            std::abs(at.y() - position.y()) <= PointReach) {
            return i;
        }
    }
    return -1;
}

void TCurveEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = Plot();
    painter.fillRect(rect(), QColor(0x1c, 0x20, 0x26));
    painter.setPen(QPen(QColor(0x32, 0x38, 0x43), 1));
    for (int i = 0; i <= 4; ++i) {
        const qreal x = plot.left() + i * plot.width() / 4;
        const qreal y = plot.top() + i * plot.height() / 4;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    // The diagonal shows the identity curve for comparison.
    painter.drawLine(plot.bottomLeft(), plot.topRight());

    // The curve is drawn as a polyline through the model's level at each of the 256 inputs.
    QPainterPath path(PositionOf(0, fCurve.Level(0)));
    for (int x = 1; x < 256; ++x) {
        path.lineTo(PositionOf(x, fCurve.Level(x)));
    }
    const QColor colour = ChannelColour(fCurve.Channel());
    painter.setPen(QPen(colour, 2));
    painter.drawPath(path);

    for (int i = 0; i < fCurve.PointCount(); ++i) {
        const QPoint point = fCurve.Point(i);
        const bool picked = i == fCurve.PickedPoint();
        // The picked point is filled in the channel colour; the others are hollow, filled with the
        // background.
        painter.setBrush(picked ? colour : QColor(0x1c, 0x20, 0x26));
        painter.setPen(QPen(colour, 1.5));
        painter.drawEllipse(PositionOf(point.x(), point.y()), 4.5, 4.5);
    }
}

void TCurveEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    int index = PointAt(event->position());
    if (index < 0) {
        // A negative index from AddPoint means no point was added; no change is reported and -1 is
        // passed on as the pick.
        index = fCurve.AddPoint(LevelsAt(event->position()));
        if (index >= 0) {
            emit CurveChanged();
        }
    }
    fCurve.SetPickedPoint(index);
    update();
}

void TCurveEditor::mouseMoveEvent(QMouseEvent* event) {
    const int index = fCurve.PickedPoint();
    // Moves count only with the left button held and a pick that is a valid index.
    if (!(event->buttons() & Qt::LeftButton) || index < 0 || index >= fCurve.PointCount()) {
        return;
    }
    fCurve.MovePoint(index, LevelsAt(event->position()));
    update();
    emit CurveChanged();
}

void TCurveEditor::mouseDoubleClickEvent(QMouseEvent* event) {
    const int index = PointAt(event->position());
    if (index >= 0) {
        fCurve.SetPickedPoint(index);
        DeletePicked();
    }
}

void TCurveEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        DeletePicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TCurveEditor::DeletePicked() {
    const int index = fCurve.PickedPoint();
    // The first and last points are never deleted, and neither is an invalid pick: with three
    // points only index 1 can go.
    if (index <= 0 || index >= fCurve.PointCount() - 1) {
        return;
    }
    fCurve.DeletePoint(index);
    update();
    emit CurveChanged();
}

}  // namespace quillmere::shell
