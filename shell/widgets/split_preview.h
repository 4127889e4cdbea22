#pragma once

#include <QImage>
#include <QWidget>

namespace quillmere::shell {

/// A preview at the size of the window: the picture before the action on the left of a line
/// and after it on the right. The user drags the line; Escape, a double click or the close
/// button end it.
class TSplitPreview : public QWidget {
    Q_OBJECT
  public:
    TSplitPreview(const QImage& before, const QImage& after, QWidget* parent);

    /// Where the line stands, 0 (all after) to 1 (all before).
    double Split() const { return fSplit; }
    void SetSplit(double split);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QRectF PictureRect() const;

    QImage fBefore;
    QImage fAfter;
    double fSplit = 0.5;
};

}  // namespace quillmere::shell
