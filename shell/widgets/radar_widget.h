#pragma once

#include <QSvgRenderer>
#include <QTimer>
#include <QWidget>

namespace quillmere::shell {

/// The turning radar that shows the clipboard is being watched.
class TRadarWidget : public QWidget {
    Q_OBJECT
  public:
    explicit TRadarWidget(QWidget* parent = nullptr);

    void Start();
    void Stop();
    bool Running() const { return fTimer.isActive(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSvgRenderer fRenderer;
    QTimer fTimer;
    qreal fAngle = 0;
};

}  // namespace quillmere::shell
