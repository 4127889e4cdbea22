#pragma once

#include <array>

#include "shell/pages/actions/action_editor.h"

class QSpinBox;

namespace quillmere::shell {

/// Resizing: the target resolution (five presets or a custom size), what happens to other
/// aspect ratios (fit, stretch, fill with a colour), portrait images, and the two options
/// (enlarge small images, highest quality). Resizing has no preview.
class TResizeEditor : public TActionEditor {
    Q_OBJECT
  public:
    explicit TResizeEditor(TBatchJob& job, QWidget* parent = nullptr);
    void ShowSettings() override;

  private:
    std::array<QRadioButton*, 6> fResolutions{};
    QLineEdit* fWidth;
    QLineEdit* fHeight;
    std::array<QRadioButton*, 3> fModes{};
    TColorSwatch* fColour;
    QSpinBox* fOpacity;
    QRadioButton* fPortraitFit;
    QRadioButton* fPortraitSwitch;
    TSwitchButton* fUpsampling;
    TSwitchButton* fBicubic;
    /// Fast mode: a reduction at the start reads the image smaller.
    TSwitchButton* fShrinkOnLoad;
};

}  // namespace quillmere::shell
