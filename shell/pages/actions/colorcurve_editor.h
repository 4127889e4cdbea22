#pragma once

#include "shell/pages/actions/action_editor.h"

class QComboBox;

namespace quillmere::shell {

class TCurveEditor;

/// Colour curves: the channel list (RGB, red, green, blue), the curve editor of the selected
/// channel and the two resets. The curves live in the job; the preview follows every edit.
class TColorcurveEditor : public TActionEditor {
    Q_OBJECT
  public:
    explicit TColorcurveEditor(TBatchJob& job, QWidget* parent = nullptr);
    void ShowSettings() override;
    TCurveEditor* Curve() const { return fCurve; }
    QComboBox* ChannelList() const { return fChannel; }

  private:
    QComboBox* fChannel;
    TCurveEditor* fCurve;
};

}  // namespace quillmere::shell
