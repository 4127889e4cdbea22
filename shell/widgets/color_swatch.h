#pragma once

#include <QColor>
#include <QToolButton>

namespace quillmere::shell {

/// A button that shows a colour. Clicking it asks for a new colour (the page opens the colour
/// dialog with the swatch's own colour).
class TColorSwatch : public QToolButton {
    Q_OBJECT
  public:
    explicit TColorSwatch(QWidget* parent = nullptr);

    QColor Colour() const { return fColour; }
    void SetColour(const QColor& colour);
    /// The user chose `colour` (in the colour dialog): shown and reported.
    void Choose(const QColor& colour);
    QSize sizeHint() const override;

  signals:
    void ColourChosen(const QColor& colour);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor fColour = Qt::black;
};

}  // namespace quillmere::shell
