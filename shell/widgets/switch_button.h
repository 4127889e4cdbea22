#pragma once

#include <QAbstractButton>

namespace quillmere::shell {

/// An on/off switch that says its state in words: a sliding knob and the caption of the state
/// it is in ("JPEG" / "kein JPEG"). Space toggles it; its accessible name is the caption shown.
class TSwitchButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit TSwitchButton(QWidget* parent = nullptr);

    void SetCaptions(const QString& on, const QString& off);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    /// Also when the state is set with its signals blocked.
    void checkStateSet() override;

  private:
    void ShowState();

    QString fOn;
    QString fOff;
};

}  // namespace quillmere::shell
