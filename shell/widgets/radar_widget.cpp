/*
 * Spins an SVG from the resources about the widget's centre while its timer runs: each 40 ms tick
 * advances the angle by 6 degrees and repaints.
 */
#include "shell/widgets/radar_widget.h"

#include <QPainter>

namespace quillmere::shell {

TRadarWidget::TRadarWidget(QWidget* parent)
    : QWidget(parent), fRenderer(QStringLiteral(":/quillmere/radar.svg")) {
    setObjectName(QStringLiteral("ImageClipboardRadar"));
    setAccessibleName(QStringLiteral("Radar: die Zwischenablage wird überwacht"));
    setFixedSize(160, 160);
    fTimer.setInterval(40);
    connect(&fTimer, &QTimer::timeout, this, [this] {
        // From 354 the next step wraps to 0, so one turn takes 60 ticks, 2.4 seconds.
        fAngle = fAngle >= 354 ? 0 : fAngle + 6;
        update();
    });
}

void TRadarWidget::Start() {
    fTimer.start();
}

void TRadarWidget::Stop() {
    fTimer.stop();
}

void TRadarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    // A negative angle turns the drawing counter-clockwise on screen.
    painter.rotate(-fAngle);
    painter.translate(-width() / 2.0, -height() / 2.0);
    fRenderer.render(&painter, QRectF(rect()));
}

}  // namespace quillmere::shell
