/*
 * Builds three slider-and-field rows for brightness, contrast and saturation, each bound by
 * pointer to one int in the job's AdjustBCS settings. The slider is the only control that writes
 * into the job: its valueChanged handler stores the value, brings the field in line and emits
 * SettingsChanged, while typing into the field just moves the slider. ShowSettings refills both
 * controls from the job with the slider's signals blocked, so showing stored values neither
 * rewrites the job nor asks for a new preview.
 */
#include "shell/pages/actions/adjust_bcs_editor.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "engine/batch_job.h"
#include "engine/settings_store.h"
#include "engine/settings_table.h"

namespace quillmere::shell {

TAdjustBCSEditor::TAdjustBCSEditor(TBatchJob& job, QWidget* parent)
    : TActionEditor(TActionKind::AdjustBCS, job, parent) {
    Columns(true);
    AddRow(0, "Brightness", QStringLiteral("Helligkeit:"), "BatchBrightness",
           Job().AdjustBCS.Brightness);
    AddRow(1, "Contrast", QStringLiteral("Kontrast:"), "BatchContrast", Job().AdjustBCS.Contrast);
    AddRow(2, "Saturation", QStringLiteral("Sättigung:"), "BatchSaturation",
           Job().AdjustBCS.Saturation);
    auto* reset = new QPushButton(QStringLiteral("Zurücksetzen"), this);
    reset->setObjectName(QStringLiteral("ButtonBatchAdjustBCSReset"));
    Grid()->addWidget(reset, 6, 0, 1, 2, Qt::AlignLeft);
    // Setting each slider to 0 goes through valueChanged, so the job, the field and the preview
    // all follow; a slider already at 0 emits nothing.
    connect(reset, &QPushButton::clicked, this, [this] {
        for (TRow& row : fRows) {
            row.Slider->setValue(0);
        }
    });
    ShowSettings();
}

void TAdjustBCSEditor::AddRow(int index, const char* name, const QString& caption,
                              const char* setting, std::int32_t& value) {
    // The setting's table row bounds the slider, and FieldEdited clamps typed numbers to the same
    // bounds through the slider's minimum and maximum.
    const TSetting& range = SettingRow(setting);
    // Each setting takes two grid rows, the caption above and the slider with its field below, so
    // index 2 uses rows 4 and 5 and the reset button goes on row 6.
    const int row = index * 2;
    AddLabel(qPrintable(QStringLiteral("LabelBatch%1").arg(QLatin1String(name))), caption, row, 0,
             3);
    TRow& controls = fRows[static_cast<std::size_t>(index)];
    controls.Value = &value;
    controls.Slider = new QSlider(Qt::Horizontal, this);
    controls.Slider->setObjectName(QStringLiteral("TrackBarBatch%1").arg(QLatin1String(name)));
    // chopped(1) drops the caption's trailing colon.
    controls.Slider->setAccessibleName(caption.chopped(1));
    controls.Slider->setRange(range.Low, range.High);
    Grid()->addWidget(controls.Slider, row + 1, 0, 1, 2);
    controls.Field =
        AddField(qPrintable(QStringLiteral("EditBatch%1").arg(QLatin1String(name))), setting,
                 row + 1, 2);
    controls.Field->setAccessibleName(caption.chopped(1));

    // The lambdas capture an element of the fixed-size fRows array by reference, which stays put
    // for the editor's lifetime.
    connect(controls.Slider, &QSlider::valueChanged, this, [this, &controls](int position) {
        *controls.Value = position;
        // A field that already says the number (typed as "05", say) keeps its text.
        if (DecimalInteger(controls.Field->text().toStdString()) != position) {
            controls.Field->setText(QString::number(position));
        }
        emit SettingsChanged();
    });
    connect(controls.Field, &QLineEdit::textEdited, this,
            [this, &controls] { FieldEdited(controls); });
    RestoreOnLeaving(controls.Field,
                     [&controls] { return QString::number(controls.Slider->value()); });
}

void TAdjustBCSEditor::FieldEdited(TRow& row) {
    const std::optional<std::int32_t> typed = DecimalInteger(row.Field->text().toStdString());
    if (!typed) {
        return;
    }
    // With a range of -100 to 100, typing 250 moves the slider to 100 and the field is rewritten
    // to "100"; text with no whole number, such as "-", returns early and leaves the slider
    // unchanged.
    const int position = std::clamp(*typed, row.Slider->minimum(), row.Slider->maximum());
    row.Slider->setValue(position);
    if (position != *typed) {
        row.Field->setText(QString::number(position));
    }
}

void TAdjustBCSEditor::ShowSettings() {
    for (TRow& row : fRows) {
        // Blocking keeps valueChanged from writing back into the job; the field's setText fires no
        // textEdited, which Qt emits only for user edits.
        const QSignalBlocker blocker(row.Slider);
        row.Slider->setValue(*row.Value);
        row.Field->setText(QString::number(*row.Value));
    }
}

}  // namespace quillmere::shell
