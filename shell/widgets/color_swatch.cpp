/*
 * A tool button that paints only its colour as a rounded rectangle, outlined in green while
 * focused or hovered; SetColour only repaints, while Choose also emits ColourChosen.
 */
#include "shell/widgets/color_swatch.h"

#include <QPainter>

namespace quillmere::shell {

TColorSwatch::TColorSwatch(QWidget* parent) : QToolButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TColorSwatch::SetColour(const QColor& colour) {
    fColour = colour;
    update();
}

void TColorSwatch::Choose(const QColor& colour) {
    SetColour(colour);
    emit ColourChosen(colour);
}

QSize TColorSwatch::sizeHint() const {
    return {44, 24};
}

void TColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline lights up for the keyboard focus as well as the mouse, so tabbing to the swatch
    // shows.
    const bool lit = hasFocus() || underMouse();
    painter.setPen(QPen(lit ? QColor(0x33, 0xc7, 0x40) : QColor(0x5f, 0x68, 0x75), 1.5));
    painter.setBrush(fColour);
    // Inset by one pixel so the 1.5 pixel pen stays inside the button.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}

}  // namespace quillmere::shell
