/*
 * Lays out the cut-borders panel: four width fields in a two-by-two grid, the remove and fill
 * radios, the fill colour swatch and the opacity spin box, each writing into the job's CutBorders
 * settings as it changes and emitting SettingsChanged. A table of side descriptors ties each field
 * to its object names, caption, settings row and string member of TCutBordersSettings, so the
 * constructor and ShowSettings can loop over the sides. ShowSettings pushes the job's values back
 * with the change signals of the connected fields, radio and spin box blocked.
 */
#include "shell/pages/actions/cut_borders_editor.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "engine/batch_job.h"
#include "engine/settings_table.h"
#include "shell/widgets/color_swatch.h"

namespace quillmere::shell {

namespace {

struct TSide {
    const char* Field;
    const char* Label;
    const char* Caption;
    const char* Setting;
    // This pointer to member picks which string of TCutBordersSettings the side's field reads and
    // writes; widths are kept as the text typed.
    std::string TCutBordersSettings::*Member;
};

constexpr std::array<TSide, 4> Sides = {{
    {"EditBatchCutBordersTop", "LabelBatchCutBordersTop", "Oben:", "BatchCutBordersTop",
     &TCutBordersSettings::Top},
    {"EditBatchCutBordersBottom", "LabelBatchCutBordersBottom", "Unten:",
     "BatchCutBordersBottom", &TCutBordersSettings::Bottom},
    {"EditBatchCutBordersLeft", "LabelBatchCutBordersLeft", "Links:", "BatchCutBordersLeft",
     &TCutBordersSettings::Left},
    {"EditBatchCutBordersRight", "LabelBatchCutBordersRight", "Rechts:", "BatchCutBordersRight",
     &TCutBordersSettings::Right},
}};

}  // namespace

TCutBordersEditor::TCutBordersEditor(TBatchJob& job, QWidget* parent)
    : TActionEditor(TActionKind::CutBorders, job, parent) {
    Columns(true);
    AddLabel("LabelBatchCutBordersWidths", QStringLiteral("Ränder in Pixeln:"), 0, 0, 4);
    for (std::size_t i = 0; i < Sides.size(); ++i) {
        const TSide& side = Sides[i];
        // Two sides per row: Top at row 1 column 0, Bottom at row 1 column 2, Left at row 2 column
        // 0, Right at row 2 column 2, each field one column right of its label.
        const int row = 1 + static_cast<int>(i) / 2;
        const int column = 2 * (static_cast<int>(i) % 2);
        AddLabel(side.Label, QString::fromUtf8(side.Caption), row, column);
        fWidths[i] = AddField(side.Field, side.Setting, row, column + 1);
        QLineEdit* field = fWidths[i];
        connect(field, &QLineEdit::textChanged, this, [this, member = side.Member](const QString& text) {
            Job().CutBorders.*member = text.toStdString();
            emit SettingsChanged();
        });
        // The default text is read once when the panel is built and captured by value for every
        // later leave of the field.
        RestoreOnLeaving(field, [fallback = DefaultText(side.Setting)] { return fallback; });
    }
    fRemove = AddRadio("RadioButtonBatchCutBordersRemove", QStringLiteral("Ränder entfernen"), 3,
                       0, 4);
    fFill = AddRadio("RadioButtonBatchCutBordersFill", QStringLiteral("Ränder füllen"), 4, 0, 4);
    AddLabel("LabelBatchCutBordersFillColor", QStringLiteral("Füllfarbe:"), 5);
    fColour = AddSwatch("ColorBatchCutBordersFill", QStringLiteral("Füllfarbe der Ränder"), 5, 1);
    AddLabel("LabelBatchCutBordersFillOpacity", QStringLiteral("Deckkraft:"), 6);
    fOpacity = new QSpinBox(this);
    fOpacity->setObjectName(QStringLiteral("SpinEditBatchCutBordersFillOpacity"));
    fOpacity->setAccessibleName(QStringLiteral("Deckkraft"));
    const TSetting& opacity = SettingRow("BatchCutBordersFillOpacity");
    fOpacity->setRange(opacity.Low, opacity.High);
    Grid()->addWidget(fOpacity, 6, 1, Qt::AlignLeft);

    // Only the remove button is connected: its toggle to off stores cbFill, so the fill button
    // needs no handler of its own.
    connect(fRemove, &QRadioButton::toggled, this, [this](bool on) {
        Job().CutBorders.Mode = on ? cbRemove : cbFill;
        emit SettingsChanged();
    });
    connect(fColour, &TColorSwatch::ColourChosen, this, [this](const QColor& colour) {
        Job().CutBorders.FillColor = FromQColor(colour);
        emit SettingsChanged();
    });
    connect(fOpacity, &QSpinBox::valueChanged, this, [this](int value) {
        Job().CutBorders.FillOpacity = value;
        emit SettingsChanged();
    });
    ShowSettings();
}

void TCutBordersEditor::ShowSettings() {
    const TCutBordersSettings& settings = Job().CutBorders;
    for (std::size_t i = 0; i < Sides.size(); ++i) {
        // Each blocker covers only its own iteration, so setText on that field fires no
        // textChanged and nothing is written back or previewed.
        const QSignalBlocker blocker(fWidths[i]);
        fWidths[i]->setText(QString::fromStdString(settings.*Sides[i].Member));
    }
    const QSignalBlocker remove(fRemove);
    const QSignalBlocker opacity(fOpacity);
    fRemove->setChecked(settings.Mode == cbRemove);
    fFill->setChecked(settings.Mode == cbFill);
    fColour->SetColour(ToQColor(settings.FillColor));
    fOpacity->setValue(settings.FillOpacity);
}

}  // namespace quillmere::shell
