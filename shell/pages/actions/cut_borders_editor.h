#pragma once

#include <array>
#include <string>

#include "shell/pages/actions/action_editor.h"

class QSpinBox;

namespace quillmere::shell {

/// Cutting borders: the four widths in pixels, remove or fill mode, the fill colour and its
/// opacity. Its preview shows the image at full size, so the widths are the image's pixels.
class TCutBordersEditor : public TActionEditor {
    Q_OBJECT
  public:
    explicit TCutBordersEditor(TBatchJob& job, QWidget* parent = nullptr);
    void ShowSettings() override;
    QLineEdit* Width(int side) const { return fWidths[static_cast<std::size_t>(side)]; }

  private:
    std::array<QLineEdit*, 4> fWidths{};
    QRadioButton* fRemove;
    QRadioButton* fFill;
    TColorSwatch* fColour;
    QSpinBox* fOpacity;
};

}  // namespace quillmere::shell
