#pragma once

#include <QPoint>
#include <QWidget>

namespace quillmere::shell {

/// The channel a curve belongs to, which gives it its colour on the screen.
enum class TCurveChannel { Master, Red, Green, Blue };

/// The curve the editor shows and shapes, in levels 0 ... 255: its control points in the order
/// of their input levels, the output level of every input level, and the picked point. The
/// page puts its own curves behind it; the curve refuses what it cannot hold.
class TCurveModel {
  public:
    virtual ~TCurveModel() = default;

    virtual TCurveChannel Channel() const = 0;
    virtual int PointCount() const = 0;
    /// Point `index`: X the input level, Y the output level.
    virtual QPoint Point(int index) const = 0;
    /// The output level of input level `x`.
    virtual int Level(int x) const = 0;
    /// The picked point, or -1.
    virtual int PickedPoint() const = 0;
    virtual void SetPickedPoint(int index) = 0;
    /// Puts a point at `levels`; its index, or -1 when the curve refuses it.
    virtual int AddPoint(QPoint levels) = 0;
    /// Moves point `index` towards `levels` as far as its neighbours let it.
    virtual void MovePoint(int index, QPoint levels) = 0;
    /// Removes point `index`, which is neither the first nor the last.
    virtual void DeletePoint(int index) = 0;
};

/// Draws a curve over a grid and lets the user shape it: a press on the curve's point picks
/// it and dragging moves it, a press elsewhere puts a new point there, and a double click or
/// Delete removes the picked point (the first and the last stay).
class TCurveEditor : public QWidget {
    Q_OBJECT
  public:
    /// `curve` is the curve being edited; it outlives the editor.
    explicit TCurveEditor(TCurveModel& curve, QWidget* parent = nullptr);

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

    TCurveModel& fCurve;
};

}  // namespace quillmere::shell
