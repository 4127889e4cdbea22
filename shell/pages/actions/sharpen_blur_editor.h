#pragma once

#include "shell/pages/actions/action_editor.h"

class QSlider;

namespace quillmere::shell {

/// Sharpen or blur with one slider from -100 (sharpest) to 100 (softest); 0 does nothing.
class TSharpenBlurEditor : public TActionEditor {
    Q_OBJECT
  public:
    explicit TSharpenBlurEditor(TBatchJob& job, QWidget* parent = nullptr);
    void ShowSettings() override;
    QSlider* Slider() const { return fSlider; }

  private:
    QSlider* fSlider;
    QLabel* fValue;
};

}  // namespace quillmere::shell
