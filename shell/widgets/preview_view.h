#pragma once

#include <QImage>
#include <QWidget>

namespace quillmere::shell {

/// The preview of an action panel: one picture, shrunk to fit and centred. A turnable view is
/// the rotation tool: dragging around its centre turns the picture, reported in degrees,
/// counter-clockwise positive as the tool counts. A double click asks for the enlarged view.
class TPreviewView : public QWidget {
    Q_OBJECT
  public:
    explicit TPreviewView(QWidget* parent = nullptr);

    /// The list image the view shows; -1 when none.
    int Index() const { return fIndex; }
    void SetIndex(int index) { fIndex = index; }
    const QImage& Picture() const { return fPicture; }
    void SetPicture(const QImage& picture);
    /// Empties the view and forgets its image (index -1).
    void Clear();

    void SetTurnable(bool turnable);
    /// The tool's rotation, counter-clockwise positive, in degrees.
    double Rotation() const { return fRotation; }
    void SetRotation(double degrees) { fRotation = degrees; }

    /// The picture size the view fills, in device pixels: what a preview is resampled to.
    QSize PictureSize() const;
    /// Where the picture is painted, in the view's coordinates.
    QRectF PictureRect() const;

  signals:
    /// The user turned the tool; `rotation` is its new rotation.
    void Turned(double rotation);
    void EnlargeRequested();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    double AngleAt(QPointF point) const;

    QImage fPicture;
    int fIndex = -1;
    bool fTurnable = false;
    double fRotation = 0;
    double fPressAngle = 0;
    double fPressRotation = 0;
};

}  // namespace quillmere::shell
