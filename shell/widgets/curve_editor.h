#pragma once

#include <QWidget>
#include <functional>

namespace quillmere {
class TQmColorCurve;
}

namespace quillmere::shell {

/// Draws the current channel's curve of a colour-curve model over a grid and lets the user
/// shape it: a press on the curve's point picks it and dragging moves it, a press elsewhere
/// puts a new point there, and a double click or Delete removes the picked point (the first
/// and the last stay). The model itself refuses what a curve cannot hold.
class TCurveEditor : public QWidget {
    Q_OBJECT
  public:
    /// `curve` answers the model being edited; it is asked anew each time, because a reset of
    /// the job replaces the model.
    explicit TCurveEditor(std::function<TQmColorCurve&()> curve, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    /// The widget position of a curve level pair (0 ... 255 each).
    QPointF PositionOf(int x, int y) const;

  signals:
    /// A point was added, moved or removed.
    void CurveChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QRectF Plot() const;
    /// The levels under a widget position, each limited to 0 ... 255.
    QPoint LevelsAt(QPointF position) const;
    /// The index of the point within reach of the position, or -1.
    int PointAt(QPointF position) const;
    void DeletePicked();

    std::function<TQmColorCurve&()> fCurve;
};

}  // namespace quillmere::shell
