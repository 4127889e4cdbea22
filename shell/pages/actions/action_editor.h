#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/action_table.h"

class QBoxLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace quillmere {
struct TBatchJob;
struct TSetting;
}  // namespace quillmere

namespace quillmere::shell {

class TColorSwatch;
class TPreviewView;
class TSwitchButton;

/// The controls of one action panel, bound to the job: they show the job's settings and write
/// every change into it at once, so the window's job is always what a run would use. Editors
/// with a preview put it on the right, with the arrows that step through the list below it.
class TActionEditor : public QWidget {
    Q_OBJECT
  public:
    TActionEditor(TActionKind kind, TBatchJob& job, QWidget* parent = nullptr);

    TActionKind Kind() const { return fKind; }
    /// Shows the job's settings in the controls (after a reset or a stored restore).
    virtual void ShowSettings() = 0;
    /// The preview, or null for an action without one.
    TPreviewView* View() const { return fView; }
    /// Fills in the switch captions of the editor's own on/off switches.
    virtual void SetSwitchCaptions(const QString& on, const QString& off);

  signals:
    /// A setting changed: the preview is to be made again.
    void SettingsChanged();
    /// An arrow under the preview: -1 the previous image, +1 the next one.
    void StepRequested(int delta);
    /// A colour swatch wants the colour dialog; the page answers through SetColour.
    void ColourRequested(TColorSwatch* swatch);

  protected:
    TBatchJob& Job() const { return fJob; }
    /// The left column for the settings and, when `withPreview`, the preview on the right.
    QBoxLayout* Columns(bool withPreview);
    QGridLayout* Grid() const { return fGrid; }

    QLabel* AddLabel(const char* name, const QString& text, int row, int column = 0,
                     int columnSpan = 1);
    QRadioButton* AddRadio(const char* name, const QString& text, int row, int column = 0,
                           int columnSpan = 1);
    /// A text field whose length and characters follow the setting's row.
    QLineEdit* AddField(const char* name, const char* setting, int row, int column);
    TColorSwatch* AddSwatch(const char* name, const QString& hint, int row, int column);
    TSwitchButton* AddSwitch(const char* name, int row, int column);
    /// Leaving `field` with a text that is no whole number puts `fallback()` back into it.
    void RestoreOnLeaving(QLineEdit* field, std::function<QString()> fallback);

    std::vector<TSwitchButton*> fSwitches;

  private:
    TActionKind fKind;
    TBatchJob& fJob;
    QGridLayout* fGrid = nullptr;
    TPreviewView* fView = nullptr;
};

/// The stored row of a setting; the program's table holds every name the editors use.
const TSetting& SettingRow(const char* name);

/// The stored text of a setting's default ("0" for a border width, "320" for the custom width).
QString DefaultText(const char* setting);

/// Colour values of the core and of Qt.
QColor ToQColor(std::uint32_t color);
std::uint32_t FromQColor(const QColor& colour);

}  // namespace quillmere::shell
