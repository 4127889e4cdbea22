#pragma once

#include "shell/pages/actions/action_editor.h"

class QSpinBox;

namespace quillmere::shell {

/// Rotation: the angle, crop or fill mode, the fill colour, and the preview as a rotation tool
/// that the user turns with the mouse. The tool counts counter-clockwise, the angle clockwise:
/// the tool's rotation is always minus the angle.
class TRotateEditor : public TActionEditor {
    Q_OBJECT
  public:
    explicit TRotateEditor(TBatchJob& job, QWidget* parent = nullptr);
    void ShowSettings() override;
    QSpinBox* AngleField() const { return fAngle; }
    /// The tool was turned to `rotation` degrees (counter-clockwise): the angle follows.
    void ToolTurned(double rotation);

  private:
    QSpinBox* fAngle;
    QRadioButton* fAdjust;
    QRadioButton* fFill;
    TColorSwatch* fColour;
};

}  // namespace quillmere::shell
