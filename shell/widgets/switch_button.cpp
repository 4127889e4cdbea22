/*
 * Paints a checkable button as a rounded track with a sliding knob and the caption of its current
 * state. ShowState keeps the text, accessible name and layout in step, both when captions change
 * and whenever QAbstractButton reports a new state through checkStateSet, so a state set with
 * signals blocked still updates the caption.
 */
#include "shell/widgets/switch_button.h"

#include <QPainter>

namespace quillmere::shell {

namespace {

constexpr QSize TrackSize(36, 20);
constexpr int Gap = 8;
const QColor OnColour(0x33, 0xC7, 0x40);
const QColor OffColour(0x3C, 0x43, 0x4D);

}  // namespace

TSwitchButton::TSwitchButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TSwitchButton::SetCaptions(const QString& on, const QString& off) {
    fOn = on;
    fOff = off;
    ShowState();
}

void TSwitchButton::checkStateSet() {
    QAbstractButton::checkStateSet();
    ShowState();
}

void TSwitchButton::ShowState() {
    setText(isChecked() ? fOn : fOff);
    setAccessibleName(text());
    // Lets layouts ask for sizeHint again, which depends on the captions.
    updateGeometry();
}

QSize TSwitchButton::sizeHint() const {
    const QFontMetrics metrics(font());
    const int textWidth = std::max(metrics.horizontalAdvance(fOn), metrics.horizontalAdvance(fOff));
    // The width holds the wider caption: captions 50 and 70 pixels wide give 36 + 8 + 70 + 4 =
    // 118.
    return {TrackSize.width() + Gap + textWidth + 4,
            std::max(TrackSize.height(), metrics.height()) + 8};
}

void TSwitchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(QPointF(1, (height() - TrackSize.height()) / 2.0), QSizeF(TrackSize));
    const bool on = isChecked();
    QColor fill = on ? OnColour : OffColour;
    if (!isEnabled()) {
        fill = fill.darker(160);
    }
    // An outline in a lighter accent shows focus or hover; otherwise the track has no border.
    painter.setPen(hasFocus() || underMouse() ? QPen(OnColour.lighter(130), 1.5) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = track.height() - 6;
    // The knob is 6 smaller than the track's height, inset 3 on each side: at the right end when
    // on, at the left when off.
    const qreal knobX = on ? track.right() - 3 - knob : track.left() + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? QColor(0x0F, 0x1A, 0x11) : QColor(0xE8, 0xEA, 0xED));
    painter.drawEllipse(QRectF(knobX, track.top() + 3, knob, knob));

    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // The caption starts after the track and the gap and fills the rest of the width.
    const QRect textRect(TrackSize.width() + Gap, 0, width() - TrackSize.width() - Gap, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace quillmere::shell
