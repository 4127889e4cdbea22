/*
 * Builds the destination page. Two radio buttons choose between keeping the names and formats and
 * making new files. The new-file options are split across three collapsible panels in a panel
 * stack: names, format and folder, each panel with an on/off switch. Every control writes into
 * fJob.Destination as soon as it changes, and the ones that affect the estimate also emit
 * OutputChanged. ShowSettings loads the job back into the controls. Group switches and panel
 * headers expand or collapse panels through the stack, FocusField opens a group and focuses one of
 * its fields, and the folder dialog is a replaceable function.
 */
#include "shell/pages/destination_page.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "engine/batch_job.h"
#include "engine/output_naming.h"
#include "engine/settings_table.h"
#include "shell/pages/actions/action_editor.h"
#include "shell/widgets/collapsible_panel.h"
#include "shell/widgets/field_rules.h"
#include "shell/widgets/panel_stack.h"
#include "shell/widgets/switch_button.h"

namespace quillmere::shell {

namespace {

// The enumeration separator field takes at most one character.
constexpr int SeparatorLength = 1;
// The start number field takes at most ten digits.
constexpr int StartNumberDigits = 10;

QGridLayout* GridIn(QWidget* content) {
    // Constructing the layout with content as its parent installs it as that widget's layout, so
    // callers only add widgets to it.
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(16, 8, 16, 8);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    return grid;
}

/// A label that names `buddy`, also for screen readers.
QLabel* Label(const char* name, const QString& text, QWidget* parent, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setBuddy(buddy);
    return label;
}

QLineEdit* Field(const char* name, TFieldRule rule, int maxLength, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    ApplyFieldRule(field, rule, maxLength);
    return field;
}

QSpinBox* Spin(const char* name, const char* setting, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    const TSetting& row = SettingRow(setting);
    spin->setRange(row.Low, row.High);
    return spin;
}

TSwitchButton* Switch(const char* name, QWidget* parent) {
    auto* button = new TSwitchButton(parent);
    button->setObjectName(QLatin1String(name));
    // These default captions are replaced when SetCaptions is called on the page.
    button->SetCaptions(QStringLiteral("aktiviert"), QStringLiteral("deaktiviert"));
    return button;
}

}  // namespace

TDestinationPage::TDestinationPage(TBatchJob& job, QWidget* parent)
    : TWizardPage("RzPanelDestination", "LabelDestinationTop", QStringLiteral("Ziel"), parent),
      fJob(job) {
    auto* modes = new QHBoxLayout();
    // Both radios share this page as parent, so Qt makes them mutually exclusive; checking one
    // unchecks the other.
    fKeep = new QRadioButton(QStringLiteral("Namen und Formate beibehalten (Originale ersetzen)"),
                             this);
    fKeep->setObjectName(QStringLiteral("RadioButtonDestinationOld"));
    fNew = new QRadioButton(QStringLiteral("Neue Dateien erstellen"), this);
    fNew->setObjectName(QStringLiteral("RadioButtonDestinationNew"));
    modes->addWidget(fNew);
    modes->addWidget(fKeep);
    modes->addStretch(1);
    Body()->addLayout(modes);

    fStack = new TPanelStack(this);
    fStack->setObjectName(QStringLiteral("ScrollBoxDestination"));
    Body()->addWidget(fStack, 1);
    // The order of these three calls must match gNames, gFormat, gFolder, because AddGroup derives
    // each group's index from how many panels the stack already holds. The numbers are the panels'
    // expanded heights.
    BuildNames(AddGroup("ElAdvancedPanelDestinationFilename", 198)->Content());
    BuildFormat(AddGroup("ElAdvancedPanelDestinationExtension", 171)->Content());
    BuildFolder(AddGroup("ElAdvancedPanelDestinationFolder", 96)->Content());

    fEstimate = new QLabel(this);
    fEstimate->setObjectName(QStringLiteral("LabelDestinationEstimate"));
    fEstimate->setProperty("role", QStringLiteral("footer"));
    Body()->addWidget(fEstimate);

    // One connection covers both radios: toggled fires on fKeep whether it becomes checked or
    // unchecked. Keep mode disables the whole panel stack, since none of the new-file options
    // apply then.
    connect(fKeep, &QRadioButton::toggled, this, [this](bool keep) {
        fJob.Destination.KeepMode = keep;
        fStack->setEnabled(!keep);
        emit OutputChanged();
    });
    // The default dialog; SetFolderDialog replaces it, and BrowseFolder only ever calls through
    // this member.
    fFolderDialog = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, QString(), start);
    };

    QPushButton* back = AddButton("ButtonDestinationBack", QStringLiteral("Zurück"));
    QPushButton* cancel = AddButton("ButtonDestinationCancel", QStringLiteral("Abbrechen"));
    QPushButton* start =
        AddButton("ButtonDestinationStart", QStringLiteral("Konvertierung starten"));
    SetDefaultButton(start);
    SetEscapeButton(cancel);
    connect(back, &QPushButton::clicked, this, &TDestinationPage::Back);
    connect(cancel, &QPushButton::clicked, this, &TDestinationPage::Cancel);
    connect(start, &QPushButton::clicked, this, &TDestinationPage::Start);
}

TCollapsiblePanel* TDestinationPage::AddGroup(const char* name, int expandedHeight) {
    // The panel count before adding is the new group's index, so the first call gives gNames (0)
    // and the third gFolder (2). fGroups has room for three.
    const auto group = static_cast<TGroup>(fStack->Panels().size());
    auto* panel = new TCollapsiblePanel(QLatin1String(name), expandedHeight, this);
    fGroups[static_cast<std::size_t>(group)] = panel;
    fStack->AddPanel(panel);
    // The group is captured by value, so each panel's switch reports its own group to
    // GroupSwitched.
    connect(panel->Switch(), &TSwitchButton::toggled, this,
            [this, group](bool on) { GroupSwitched(group, on); });
    // The edit button and the title both only toggle the panel open or shut; neither changes the
    // switch or the job.
    connect(panel, &TCollapsiblePanel::EditClicked, this, [this, panel] { fStack->Toggle(panel); });
    connect(panel, &TCollapsiblePanel::TitleClicked, this,
            [this, panel] { fStack->Toggle(panel); });
    return panel;
}

TCollapsiblePanel* TDestinationPage::Group(TGroup group) const {
    return fGroups[static_cast<std::size_t>(group)];
}

void TDestinationPage::BuildNames(QWidget* content) {
    QGridLayout* grid = GridIn(content);
    TDestinationSettings& destination = fJob.Destination;
    fNewName = Switch("SwitchDestinationNewFilenameNew", content);
    fNewNameValue = Field("EditDestinationNewFilenameNew", TFieldRule::FileName, 0, content);
    grid->addWidget(fNewName, 0, 0);
    grid->addWidget(Label("LabelDestinationNewFilenameNew", QStringLiteral("Neuer Name:"), content,
                          fNewNameValue),
                    0, 1);
    grid->addWidget(fNewNameValue, 0, 2, 1, 3);

    fAddString = Switch("SwitchDestinationNewFilenameAdd", content);
    fAddStringValue = Field("EditDestinationNewFilenameAdd", TFieldRule::FileName, 0, content);
    fAddFront = new QRadioButton(QStringLiteral("vorne"), content);
    fAddFront->setObjectName(QStringLiteral("RadioButtonDestinationNewFilenameAddFront"));
    fAddBack = new QRadioButton(QStringLiteral("hinten"), content);
    fAddBack->setObjectName(QStringLiteral("RadioButtonDestinationNewFilenameAddBack"));
    grid->addWidget(fAddString, 1, 0);
    grid->addWidget(
        Label("LabelDestinationNewFilenameAdd", QStringLiteral("Zeichenfolge hinzufügen:"),
              content, fAddStringValue),
        1, 1);
    grid->addWidget(fAddStringValue, 1, 2);
    grid->addWidget(fAddFront, 1, 3);
    grid->addWidget(fAddBack, 1, 4);

    fEnumerate = Switch("SwitchDestinationNewFilenameEnumerate", content);
    fSeparator = Field("EditDestinationNewFilenameEnumerateSeparator", TFieldRule::FileName,
                       SeparatorLength, content);
    fStart = Field("EditDestinationNewFilenameEnumerateStart", TFieldRule::Digits, StartNumberDigits,
                   content);
    grid->addWidget(fEnumerate, 2, 0);
    grid->addWidget(Label("LabelDestinationNewFilenameEnumerate",
                          QStringLiteral("Nummerieren, Trennzeichen:"), content, fSeparator),
                    2, 1);
    grid->addWidget(fSeparator, 2, 2, Qt::AlignLeft);
    fSeparator->setMaximumWidth(40);
    grid->addWidget(Label("LabelDestinationNewFilenameEnumerateStart",
                          QStringLiteral("Startnummer:"), content, fStart),
                    2, 3);
    grid->addWidget(fStart, 2, 4);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);

    // Binds an option switch to a setter of TDestinationSettings. After the setter runs,
    // ShowNameSwitches re-reads the group switch and all three option switches from the job, so
    // they show whatever state the setter leaves. The names panel is opened whenever the group
    // ends up on.
    const auto option = [this](TSwitchButton* button, void (TDestinationSettings::*set)(bool)) {
        connect(button, &TSwitchButton::toggled, this, [this, set](bool on) {
            (fJob.Destination.*set)(on);
            ShowNameSwitches();
            if (fJob.Destination.NewFilename()) {
                fStack->Expand(Group(gNames));
            }
            emit OutputChanged();
        });
    };
    option(fNewName, &TDestinationSettings::SetNewName);
    option(fAddString, &TDestinationSettings::SetAddString);
    option(fEnumerate, &TDestinationSettings::SetEnumerate);
    // The reference is to fJob.Destination, which lives as long as the job the page holds. These
    // text handlers store the text but emit no OutputChanged.
    connect(fNewNameValue, &QLineEdit::textChanged, this,
            [&destination](const QString& text) { destination.NewNameValue = text.toStdString(); });
    connect(fAddStringValue, &QLineEdit::textChanged, this, [&destination](const QString& text) {
        destination.AddStringValue = text.toStdString();
    });
    connect(fAddFront, &QRadioButton::toggled, this,
            [&destination](bool front) { destination.AddStringFront = front; });
    connect(fSeparator, &QLineEdit::textChanged, this, [&destination](const QString& text) {
        destination.EnumerateSeparator = text.toStdString();
    });
    connect(fStart, &QLineEdit::textChanged, this, [&destination](const QString& text) {
        destination.EnumerateStart = text.toStdString();
    });
}

void TDestinationPage::BuildFormat(QWidget* content) {
    QGridLayout* grid = GridIn(content);
    fFormat = new QComboBox(content);
    fFormat->setObjectName(QStringLiteral("RzComboBoxDestinationFormat"));
    for (const TFormatRecord* format : OutputFormatList()) {
        fFormat->addItem(QString::fromUtf8(format->OutputListText));
    }
    fColors = new QComboBox(content);
    fColors->setObjectName(QStringLiteral("RzComboBoxDestinationColors"));
    fColors->addItems({QStringLiteral("Standard"), QStringLiteral("True Color (24 Bit)"),
                       QStringLiteral("256 Farben"), QStringLiteral("16 Farben"),
                       QStringLiteral("Schwarzweiß")});
    fQuality = Spin("SpinEditDestinationQuality", "DestinationNewExtensionQuality", content);
    fCompression =
        Spin("SpinEditDestinationPNGCompression", "DestinationNewExtensionPNGCompression", content);
    grid->addWidget(Label("LabelDestinationFormat", QStringLiteral("Format:"), content, fFormat), 0, 0);
    grid->addWidget(fFormat, 0, 1);
    grid->addWidget(Label("LabelDestinationColors", QStringLiteral("Farbtiefe:"), content, fColors), 0, 2);
    grid->addWidget(fColors, 0, 3);
    grid->addWidget(Label("LabelDestinationQuality", QStringLiteral("JPEG-Qualität:"), content,
                          fQuality), 1,
                    0);
    grid->addWidget(fQuality, 1, 1, Qt::AlignLeft);
    grid->addWidget(
        Label("LabelDestinationPNGCompression", QStringLiteral("PNG-Kompression:"), content,
              fCompression), 1, 2);
    grid->addWidget(fCompression, 1, 3, Qt::AlignLeft);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(2, 1);

    TDestinationSettings& destination = fJob.Destination;
    connect(fFormat, &QComboBox::currentIndexChanged, this, [this, &destination](int index) {
        // An index of −1 (an emptied combo box) leaves FormatIndex unchanged, but the quality and
        // compression fields are still re-enabled from the current index.
        if (index >= 0) {
            destination.FormatIndex = index;
        }
        EnableFormatFields();
        emit OutputChanged();
    });
    connect(fColors, &QComboBox::currentIndexChanged, this, [&destination](int index) {
        if (index >= 0) {
            // The cast relies on the five entries above being in the order of TColorDepth's
            // values, so index 2 ("256 Farben") maps to the third value.
            destination.Colors = static_cast<TColorDepth>(index);
        }
    });
    connect(fQuality, &QSpinBox::valueChanged, this, [this, &destination](int value) {
        destination.JPEGQuality = value;
        emit OutputChanged();
    });
    // PNG compression and colour depth store their values without emitting OutputChanged, unlike
    // format and JPEG quality.
    connect(fCompression, &QSpinBox::valueChanged, this,
            [&destination](int value) { destination.PNGCompression = value; });
}

void TDestinationPage::BuildFolder(QWidget* content) {
    QGridLayout* grid = GridIn(content);
    fFolder = Field("EditDestinationFolder", TFieldRule::Folder, 0,
                    content);
    auto* browse = new QPushButton(QStringLiteral("Durchsuchen …"), content);
    browse->setObjectName(QStringLiteral("ButtonDestinationBrowse"));
    fFolder->setAccessibleName(QStringLiteral("Ordner"));
    grid->addWidget(fFolder, 0, 0);
    grid->addWidget(browse, 0, 1);
    connect(fFolder, &QLineEdit::textChanged, this, [this](const QString& text) {
        fJob.Destination.NewFolderValue = text.toStdString();
    });
    connect(browse, &QPushButton::clicked, this, &TDestinationPage::BrowseFolder);
}

// Maps a panel switch to its flag in the job. The names group goes through SetNewFilename and then
// redraws the option switches, since these are read back from the job. The panel then opens when
// the switch is on and closes when it is off.
void TDestinationPage::GroupSwitched(TGroup group, bool on) {
    TDestinationSettings& destination = fJob.Destination;
    switch (group) {
        case gNames:
            destination.SetNewFilename(on);
            ShowNameSwitches();
            break;
        case gFormat:
            destination.NewExtension = on;
            break;
        case gFolder:
            destination.NewFolder = on;
            break;
    }
    if (on) {
        fStack->Expand(Group(group));
    } else {
        fStack->Collapse(Group(group));
    }
    emit OutputChanged();
}

// Each switch is blocked while it is set, so setChecked does not run the option or group handlers,
// which would write to the job and emit OutputChanged.
void TDestinationPage::ShowNameSwitches() {
    const TDestinationSettings& destination = fJob.Destination;
    const std::pair<TSwitchButton*, bool> states[] = {
        {Group(gNames)->Switch(), destination.NewFilename()},
        {fNewName, destination.NewName()},
        {fAddString, destination.AddString()},
        {fEnumerate, destination.Enumerate()}};
    for (const auto& [button, on] : states) {
        const QSignalBlocker blocker(button);
        button->setChecked(on);
    }
}

void TDestinationPage::EnableFormatFields() {
    // A null record, as for an index with no format, disables both fields; otherwise each field is
    // enabled only when the format's writer supports that setting.
    const TFormatRecord* format = OutputFormatAt(fFormat->currentIndex());
    fQuality->setEnabled(format != nullptr && format->Writer.Quality);
    fCompression->setEnabled(format != nullptr && format->Writer.Compression);
}

void TDestinationPage::ShowSettings(bool keepAllowed) {
    const TDestinationSettings& destination = fJob.Destination;
    {
        const QSignalBlocker keep(fKeep);
        const QSignalBlocker fresh(fNew);
        fKeep->setEnabled(keepAllowed);
        fKeep->setChecked(destination.KeepMode);
        fNew->setChecked(!destination.KeepMode);
        fStack->setEnabled(!destination.KeepMode);
    }
    ShowNameSwitches();
    const std::pair<TSwitchButton*, bool> groups[] = {
        {Group(gFormat)->Switch(), destination.NewExtension},
        {Group(gFolder)->Switch(), destination.NewFolder}};
    for (const auto& [button, on] : groups) {
        const QSignalBlocker blocker(button);
        button->setChecked(on);
    }
    // Copies first: each control writes into the job as it is set.
    const TDestinationSettings copy = destination;
    fNewNameValue->setText(QString::fromStdString(copy.NewNameValue));
    fAddStringValue->setText(QString::fromStdString(copy.AddStringValue));
    (copy.AddStringFront ? fAddFront : fAddBack)->setChecked(true);
    fSeparator->setText(QString::fromStdString(copy.EnumerateSeparator));
    fStart->setText(QString::fromStdString(copy.EnumerateStart));
    fFormat->setCurrentIndex(copy.FormatIndex);
    fColors->setCurrentIndex(copy.Colors);
    fQuality->setValue(copy.JPEGQuality);
    fCompression->setValue(copy.PNGCompression);
    fFolder->setText(QString::fromStdString(copy.NewFolderValue));
    // Called directly because setCurrentIndex emits currentIndexChanged only when the index
    // actually changes, so the format handler may not have run.
    EnableFormatFields();
}

void TDestinationPage::SetCaptions(const QString& names, const QString& format,
                                   const QString& folder, const QString& on, const QString& off) {
    Group(gNames)->SetCaption(names);
    Group(gFormat)->SetCaption(format);
    Group(gFolder)->SetCaption(folder);
    // Relies on the constructor having filled all three groups.
    for (TCollapsiblePanel* group : fGroups) {
        group->Switch()->SetCaptions(on, off);
    }
    for (TSwitchButton* button : {fNewName, fAddString, fEnumerate}) {
        button->SetCaptions(on, off);
    }
}

void TDestinationPage::FocusField(TFocusField field) {
    // The panel is expanded before the focus is set, so the field is visible when it receives the
    // focus; ffNone does nothing.
    const auto open = [this](TGroup group, QWidget* control) {
        fStack->Expand(Group(group));
        control->setFocus();
    };
    switch (field) {
        case ffNewName:
            open(gNames, fNewNameValue);
            break;
        case ffEnumerationStart:
            open(gNames, fStart);
            break;
        case ffFormat:
            open(gFormat, fFormat);
            break;
        case ffFolder:
            open(gFolder, fFolder);
            break;
        case ffNone:
            break;
    }
}

void TDestinationPage::ShowEstimate(const QString& text) {
    fEstimate->setText(text);
}

void TDestinationPage::BrowseFolder() {
    const QString current = fFolder->text();
    // Only an existing folder is offered as the dialog's starting point.
    const QString start = QDir(current).exists() ? current : QString();
    const QString chosen = fFolderDialog(start);
    // An empty answer means no folder was chosen and leaves the field as it is. Otherwise setText
    // runs the field's handler, which stores the path in the job with native separators, e.g.
    // C:/Bilder becomes C:\Bilder on Windows.
    if (!chosen.isEmpty()) {
        fFolder->setText(QDir::toNativeSeparators(chosen));
    }
}

}  // namespace quillmere::shell
