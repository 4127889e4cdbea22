#pragma once

#include "shell/widgets/wizard_page.h"

namespace quillmere::shell {

class TRadarWidget;

/// Clipboard monitoring: a radar turns while every new picture on the clipboard joins the list.
class TClipboardPage : public TWizardPage {
    Q_OBJECT
  public:
    explicit TClipboardPage(QWidget* parent = nullptr);

    TRadarWidget* Radar() const { return fRadar; }
    /// Where the radar sits in a page of this size: centred horizontally, and vertically at
    /// ((height - 170) div 2) - (radar height div 2).
    static QPoint RadarPosition(QSize page, QSize radar);

  signals:
    void Next();
    void Cancel();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    TRadarWidget* fRadar;
};

}  // namespace quillmere::shell
