#pragma once

#include <array>

#include "shell/pages/actions/action_editor.h"

class QSlider;

namespace quillmere::shell {

/// Brightness, contrast and saturation: a slider and a field for each, from -100 to 100. The
/// slider writes its value into the field; a whole number typed into the field moves the
/// slider (to the nearer end when it lies outside, and the field then shows that end).
class TAdjustBCSEditor : public TActionEditor {
    Q_OBJECT
  public:
    explicit TAdjustBCSEditor(TBatchJob& job, QWidget* parent = nullptr);
    void ShowSettings() override;
    QSlider* Slider(int which) const { return fRows[static_cast<std::size_t>(which)].Slider; }
    QLineEdit* Field(int which) const { return fRows[static_cast<std::size_t>(which)].Field; }

  private:
    struct TRow {
        QSlider* Slider = nullptr;
        QLineEdit* Field = nullptr;
        std::int32_t* Value = nullptr;
    };
    void AddRow(int index, const char* name, const QString& caption, const char* setting,
                std::int32_t& value);
    void FieldEdited(TRow& row);

    std::array<TRow, 3> fRows;
};

}  // namespace quillmere::shell
