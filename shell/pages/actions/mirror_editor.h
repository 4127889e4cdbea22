/*
 * Declares the mirror panel, which keeps its two switches as members and hands them out through
 * getters.
 */
#pragma once

#include "shell/pages/actions/action_editor.h"

namespace quillmere::shell {

/// Mirroring: horizontally, vertically, or both.
class TMirrorEditor : public TActionEditor {
    Q_OBJECT
  public:
    explicit TMirrorEditor(TBatchJob& job, QWidget* parent = nullptr);
    void ShowSettings() override;
    TSwitchButton* Horizontally() const { return fHorizontally; }
    TSwitchButton* Vertically() const { return fVertically; }

  private:
    TSwitchButton* fHorizontally;
    TSwitchButton* fVertically;
};

}  // namespace quillmere::shell
