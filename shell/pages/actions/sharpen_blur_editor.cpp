/*
 * Builds the sharpen/blur editor: the two end labels, a full-width slider and a centred number
 * label under it in a three-column grid. Moving the slider stores the strength in the job, updates
 * the number and emits SettingsChanged. ShowSettings loads the stored strength with the slider
 * blocked, so it sets the number label itself.
 */
#include "shell/pages/actions/sharpen_blur_editor.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "engine/batch_job.h"
#include "engine/settings_table.h"

namespace quillmere::shell {

TSharpenBlurEditor::TSharpenBlurEditor(TBatchJob& job, QWidget* parent)
    : TActionEditor(TActionKind::SharpenBlur, job, parent) {
    Columns(true);
    AddLabel("LabelBatchSharpen", QStringLiteral("Schärfen"), 0, 0);
    QLabel* blur = AddLabel("LabelBatchBlur", QStringLiteral("Weichzeichnen"), 0, 2);
    blur->setAlignment(Qt::AlignRight);
    fSlider = new QSlider(Qt::Horizontal, this);
    fSlider->setObjectName(QStringLiteral("TrackBarBatchSharpenBlur"));
    fSlider->setAccessibleName(QStringLiteral("Schärfen / Weichzeichnen"));
    const TSetting& strength = SettingRow("BatchSharpenBlur");
    // The range comes from the settings table row for this setting.
    fSlider->setRange(strength.Low, strength.High);
    Grid()->addWidget(fSlider, 1, 0, 1, 3);
    fValue = new QLabel(this);
    fValue->setObjectName(QStringLiteral("LabelBatchSharpenBlurValue"));
    fValue->setAlignment(Qt::AlignHCenter);
    Grid()->addWidget(fValue, 2, 0, 1, 3);
    connect(fSlider, &QSlider::valueChanged, this, [this](int value) {
        Job().SharpenBlur.Strength = value;
        fValue->setText(QString::number(value));
        emit SettingsChanged();
    });
    ShowSettings();
}

void TSharpenBlurEditor::ShowSettings() {
    const QSignalBlocker blocker(fSlider);
    fSlider->setValue(Job().SharpenBlur.Strength);
    // The slider's handler is blocked above, so the number label would keep its old text without
    // this line.
    fValue->setText(QString::number(Job().SharpenBlur.Strength));
}

}  // namespace quillmere::shell
