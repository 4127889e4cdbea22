/*
 * Two switches for horizontal and vertical mirroring, each writing its flag into the job's Mirror
 * settings and emitting SettingsChanged when toggled. ShowSettings sets both from the job with
 * their signals blocked, so showing stored values writes nothing back.
 */
#include "shell/pages/actions/mirror_editor.h"

#include <QSignalBlocker>

#include "engine/batch_job.h"
#include "shell/widgets/switch_button.h"

namespace quillmere::shell {

TMirrorEditor::TMirrorEditor(TBatchJob& job, QWidget* parent)
    : TActionEditor(TActionKind::Mirror, job, parent) {
    Columns(true);
    AddLabel("LabelBatchMirrorHorizontally", QStringLiteral("Horizontal spiegeln:"), 0);
    fHorizontally = AddSwitch("SwitchBatchMirrorHorizontally", 0, 1);
    AddLabel("LabelBatchMirrorVertically", QStringLiteral("Vertikal spiegeln:"), 1);
    fVertically = AddSwitch("SwitchBatchMirrorVertically", 1, 1);
    connect(fHorizontally, &TSwitchButton::toggled, this, [this](bool on) {
        Job().Mirror.Horizontally = on;
        emit SettingsChanged();
    });
    connect(fVertically, &TSwitchButton::toggled, this, [this](bool on) {
        Job().Mirror.Vertically = on;
        emit SettingsChanged();
    });
    ShowSettings();
}

void TMirrorEditor::ShowSettings() {
    // Both blockers last to the end of the method, covering both setChecked calls.
    const QSignalBlocker horizontally(fHorizontally);
    const QSignalBlocker vertically(fVertically);
    fHorizontally->setChecked(Job().Mirror.Horizontally);
    fVertically->setChecked(Job().Mirror.Vertically);
}

}  // namespace quillmere::shell
