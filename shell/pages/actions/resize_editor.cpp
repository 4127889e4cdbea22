/*
 * Builds the resize panel without a preview: resolution radios with custom width and height fields
 * on the left, aspect-mode radios with fill colour and opacity plus the portrait choice on the
 * right, and switches for upsampling, bicubic and shrink-on-load below. Every control writes its
 * value into the job's Resize settings as it changes, but none of them emits SettingsChanged. The
 * radio buttons are grouped by OneChoice after all of them exist, and ShowSettings works from a
 * copy of the settings because its own calls fire the handlers that write into the job.
 */
#include "shell/pages/actions/resize_editor.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "engine/batch_job.h"
#include "engine/settings_table.h"
#include "shell/widgets/color_swatch.h"
#include "shell/widgets/switch_button.h"

namespace quillmere::shell {

namespace {

/// Makes the radio buttons one choice. The panel holds three choices side by side, and radio
/// buttons of one parent otherwise form a single choice: checking a mode would uncheck the size.
template <typename TButtons>
void OneChoice(QWidget* owner, const TButtons& buttons) {
    // The group is parented to owner, so Qt deletes it with the panel; a QButtonGroup is exclusive
    // by default, so each group forms its own single choice.
    auto* group = new QButtonGroup(owner);
    for (QRadioButton* button : buttons) {
        group->addButton(button);
    }
}

struct TChoice {
    const char* Name;
    const char* Text;
};

// Array order is the TResizeResolution value: the toggled handler casts index i to the enum and
// ShowSettings indexes this array by it, so UHD is 0 and the custom entry is 5.
constexpr std::array<TChoice, 6> Resolutions = {{
    {"RadioButtonBatchResizeUHD", "UHD (3840 x 2160)"},
    {"RadioButtonBatchResizeFullHD", "Full HD (1920 x 1080)"},
    {"RadioButtonBatchResizeHDReady", "HD Ready (1280 x 720)"},
    {"RadioButtonBatchResize1024", "1024 x 768"},
    {"RadioButtonBatchResize640", "640 x 480"},
    {"RadioButtonBatchResizeCustom", "Benutzerdefiniert:"},
}};

// Likewise the mode index is cast to TResizeMode: fit 0, stretch 1, fill 2.
constexpr std::array<TChoice, 3> Modes = {{
    {"RadioButtonBatchResizeModeFit", "Einpassen"},
    {"RadioButtonBatchResizeModeStretch", "Strecken"},
    {"RadioButtonBatchResizeModeFill", "Auffüllen mit Farbe"},
}};

}  // namespace

TResizeEditor::TResizeEditor(TBatchJob& job, QWidget* parent)
    : TActionEditor(TActionKind::Resize, job, parent) {
    Columns(false);
    // Column 5 takes the spare width, keeping columns 0 to 4 at their natural widths on the left.
    Grid()->setColumnStretch(5, 1);
    AddLabel("LabelBatchResizeResolution", QStringLiteral("Auflösung:"), 0, 0, 2);
    for (std::size_t i = 0; i < Resolutions.size(); ++i) {
        fResolutions[i] =
            AddRadio(Resolutions[i].Name, QString::fromUtf8(Resolutions[i].Text),
                     1 + static_cast<int>(i), 0, 2);
        // Only the toggle to on writes; the previously checked button's toggle to off is ignored,
        // so the job holds the newly checked choice.
        connect(fResolutions[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) {
                Job().Resize.Resolution = static_cast<TResizeResolution>(i);
            }
        });
    }
    // The custom fields sit on row 7, below the six resolution radios on rows 1 to 6, in columns 0
    // and 1.
    fWidth = AddField("EditBatchResizeCustomWidth", "BatchResizeResolutionCustomWidth", 7, 0);
    fHeight = AddField("EditBatchResizeCustomHeight", "BatchResizeResolutionCustomHeight", 7, 1);
    fWidth->setPlaceholderText(QStringLiteral("Breite"));
    fWidth->setAccessibleName(QStringLiteral("Breite"));
    fHeight->setPlaceholderText(QStringLiteral("Höhe"));
    fHeight->setAccessibleName(QStringLiteral("Höhe"));
    // Any text is stored as typed; leaving a field with no whole number puts the default text
    // back, and that setText reaches the job through this same handler.
    connect(fWidth, &QLineEdit::textChanged, this,
            [this](const QString& text) { Job().Resize.CustomWidth = text.toStdString(); });
    connect(fHeight, &QLineEdit::textChanged, this,
            [this](const QString& text) { Job().Resize.CustomHeight = text.toStdString(); });
    RestoreOnLeaving(fWidth, [text = DefaultText("BatchResizeResolutionCustomWidth")] {
        return text;
    });
    RestoreOnLeaving(fHeight, [text = DefaultText("BatchResizeResolutionCustomHeight")] {
        return text;
    });

    AddLabel("LabelBatchResizeMode", QStringLiteral("Andere Seitenverhältnisse:"), 0, 3, 2);
    for (std::size_t i = 0; i < Modes.size(); ++i) {
        fModes[i] = AddRadio(Modes[i].Name, QString::fromUtf8(Modes[i].Text),
                             1 + static_cast<int>(i), 3, 2);
        connect(fModes[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on) {
                Job().Resize.Mode = static_cast<TResizeMode>(i);
            }
        });
    }
    // The swatch and the opacity box sit on row 4, below the fill-mode radio on row 3, in columns
    // 3 and 4.
    fColour = AddSwatch("ColorBatchResizeFill", QStringLiteral("Füllfarbe der Größenänderung"), 4,
                        3);
    fOpacity = new QSpinBox(this);
    fOpacity->setObjectName(QStringLiteral("SpinEditBatchResizeFillOpacity"));
    fOpacity->setAccessibleName(QStringLiteral("Deckkraft"));
    const TSetting& opacity = SettingRow("BatchResizeModeFillOpacity");
    fOpacity->setRange(opacity.Low, opacity.High);
    Grid()->addWidget(fOpacity, 4, 4, Qt::AlignLeft);
    connect(fColour, &TColorSwatch::ColourChosen, this,
            [this](const QColor& colour) { Job().Resize.FillColor = FromQColor(colour); });
    connect(fOpacity, &QSpinBox::valueChanged, this,
            [this](int value) { Job().Resize.FillOpacity = value; });

    AddLabel("LabelBatchResizePortrait", QStringLiteral("Hochformat:"), 5, 3, 2);
    fPortraitFit =
        AddRadio("RadioButtonBatchResizePortraitFit", QStringLiteral("An Format anpassen"), 6, 3, 2);
    fPortraitSwitch = AddRadio("RadioButtonBatchResizePortraitSwitch",
                               QStringLiteral("Breite und Höhe tauschen"), 7, 3, 2);
    // Only the fit button is connected: checking the swap button turns fit off within their group,
    // and that toggle stores rpSwitch.
    connect(fPortraitFit, &QRadioButton::toggled, this,
            [this](bool on) { Job().Resize.Portrait = on ? rpFit : rpSwitch; });
    // Grouping comes after every radio is created, since OneChoice adds each button of the passed
    // array to one new group.
    OneChoice(this, fResolutions);
    OneChoice(this, fModes);
    OneChoice(this, std::array{fPortraitFit, fPortraitSwitch});

    AddLabel("LabelBatchResizeUpsampling", QStringLiteral("Kleine Bilder vergrößern:"), 8, 0, 2);
    fUpsampling = AddSwitch("SwitchBatchResizeUpsampling", 8, 2);
    AddLabel("LabelBatchResizeBicubic", QStringLiteral("Höchste Qualität:"), 8, 3);
    fBicubic = AddSwitch("SwitchBatchResizeBicubic", 8, 4);
    connect(fUpsampling, &TSwitchButton::toggled, this,
            [this](bool on) { Job().Resize.Upsampling = on; });
    connect(fBicubic, &TSwitchButton::toggled, this,
            [this](bool on) { Job().Resize.Bicubic = on; });
    AddLabel("LabelBatchResizeShrinkOnLoad", QStringLiteral("Schnellmodus:"), 9, 0, 2);
    fShrinkOnLoad = AddSwitch("SwitchBatchResizeShrinkOnLoad", 9, 2);
    connect(fShrinkOnLoad, &TSwitchButton::toggled, this,
            [this](bool on) { Job().Resize.ShrinkOnLoad = on; });
    ShowSettings();
}

void TResizeEditor::ShowSettings() {
    // The controls write into the job as they change, so the job's values are read first.
    const TResizeSettings copy = Job().Resize;
    // The command line's percentage and cover mode have no control here: none is checked.
    if (static_cast<std::size_t>(copy.Resolution) < fResolutions.size()) {
        fResolutions[static_cast<std::size_t>(copy.Resolution)]->setChecked(true);
    }
    fWidth->setText(QString::fromStdString(copy.CustomWidth));
    fHeight->setText(QString::fromStdString(copy.CustomHeight));
    if (static_cast<std::size_t>(copy.Mode) < fModes.size()) {
        fModes[static_cast<std::size_t>(copy.Mode)]->setChecked(true);
    }
    fColour->SetColour(ToQColor(copy.FillColor));
    fOpacity->setValue(copy.FillOpacity);
    (copy.Portrait == rpFit ? fPortraitFit : fPortraitSwitch)->setChecked(true);
    // The switches are not blocked; their handlers write the values just read from the copy back
    // into the job.
    fUpsampling->setChecked(copy.Upsampling);
    fBicubic->setChecked(copy.Bicubic);
    fShrinkOnLoad->setChecked(copy.ShrinkOnLoad);
}

}  // namespace quillmere::shell
