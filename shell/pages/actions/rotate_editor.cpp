/*
 * Builds the rotation editor's controls in a grid and keeps them in step with the job's Rotate
 * settings in both directions. Changes to the angle field, the crop radio and the colour swatch
 * write straight into the job and emit SettingsChanged. ShowSettings goes the other way: it loads
 * the job into the controls with the connected ones blocked, so loading does not write back. The
 * preview becomes a turning tool, and its Turned signal reaches the angle field through
 * ToolTurned, which updates the job through the field's own handler.
 */
#include "shell/pages/actions/rotate_editor.h"

#include <QGridLayout>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <cmath>

#include "engine/batch_job.h"
#include "engine/settings_table.h"
#include "shell/widgets/color_swatch.h"
#include "shell/widgets/preview_view.h"

namespace quillmere::shell {

TRotateEditor::TRotateEditor(TBatchJob& job, QWidget* parent)
    : TActionEditor(TActionKind::Rotate, job, parent) {
    Columns(true);
    AddLabel("LabelBatchRotateDegrees", QStringLiteral("Winkel in Grad (im Uhrzeigersinn):"), 0);
    fAngle = new QSpinBox(this);
    fAngle->setObjectName(QStringLiteral("SpinEditBatchRotateDegrees"));
    fAngle->setAccessibleName(QStringLiteral("BatchRotateDegrees"));
    const TSetting& degrees = SettingRow("BatchRotateDegrees");
    // The bounds come from the settings table row, so the field accepts exactly the range the
    // stored setting allows.
    fAngle->setRange(degrees.Low, degrees.High);
    Grid()->addWidget(fAngle, 0, 1, Qt::AlignLeft);
    fAdjust = AddRadio("RadioButtonBatchRotateAdjust",
                       QStringLiteral("Format bestmöglich ausfüllen (zuschneiden)"), 1, 0, 2);
    fFill = AddRadio("RadioButtonBatchRotateFill", QStringLiteral("Neue Ränder füllen"), 2, 0, 2);
    AddLabel("LabelBatchRotateFillColor", QStringLiteral("Füllfarbe:"), 3);
    fColour = AddSwatch("ColorBatchRotateFill", QStringLiteral("Füllfarbe der Drehung"), 3, 1);
    AddLabel("LabelBatchRotateTool",
             QStringLiteral("Ziehen Sie in der Vorschau, um das Bild zu drehen."), 4, 0, 2);
    View()->SetTurnable(true);

    connect(fAngle, &QSpinBox::valueChanged, this, [this](int value) {
        Job().Rotate.Degrees = value;
        emit SettingsChanged();
    });
    // Only the crop radio is connected: its toggled value alone picks the mode, on for rmAdjust
    // and off for rmFillBorders.
    connect(fAdjust, &QRadioButton::toggled, this, [this](bool on) {
        Job().Rotate.Mode = on ? rmAdjust : rmFillBorders;
        emit SettingsChanged();
    });
    connect(fColour, &TColorSwatch::ColourChosen, this, [this](const QColor& colour) {
        Job().Rotate.FillColor = FromQColor(colour);
        emit SettingsChanged();
    });
    connect(View(), &TPreviewView::Turned, this, &TRotateEditor::ToolTurned);
    ShowSettings();
}

void TRotateEditor::ShowSettings() {
    // Blocked so that loading values does not run the handlers above, which would write the same
    // values back and emit SettingsChanged.
    const QSignalBlocker angle(fAngle);
    const QSignalBlocker adjust(fAdjust);
    fAngle->setValue(Job().Rotate.Degrees);
    fAdjust->setChecked(Job().Rotate.Mode == rmAdjust);
    fFill->setChecked(Job().Rotate.Mode == rmFillBorders);
    fColour->SetColour(ToQColor(Job().Rotate.FillColor));
}

void TRotateEditor::ToolTurned(double rotation) {
    // The field keeps whole degrees within its range, as typing one would.
    const int angle = static_cast<int>(std::lround(-rotation));
    fAngle->setValue(std::clamp(angle, fAngle->minimum(), fAngle->maximum()));
}

}  // namespace quillmere::shell
