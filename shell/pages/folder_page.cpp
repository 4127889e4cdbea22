/*
 * Builds the folder import page: a fixed-width folder tree on the left and, on the right, an "all
 * formats" switch, a grid of one switch per format and the import button. The switches are views
 * of the shared TFormatSwitches filter held by reference. Turning a switch calls SetAll or
 * SetFormat on the filter, and the filter's Changed signal runs ShowSwitches, which re-reads every
 * switch from the filter with its signals blocked. The widgets therefore follow the filter rather
 * than holding state of their own. The import, Next and Cancel buttons are forwarded as the page's
 * own signals, and SetImporting locks import and Next while an import runs.
 */
#include "shell/pages/folder_page.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "shell/widgets/folder_tree.h"
#include "shell/widgets/switch_button.h"

namespace quillmere::shell {

namespace {

/// "PS/EPS" names its switch ToggleSwitchFormatsPSEPS.
QString SwitchName(const char* format) {
    return QStringLiteral("ToggleSwitchFormats") + QLatin1String(format).toString().remove('/');
}

}  // namespace

TFolderPage::TFolderPage(TFormatSwitches& switches, QWidget* parent)
    : TWizardPage("RzPanelFolder", "LabelFolderTop", QStringLiteral("Ordner einlesen"), parent),
      fSwitches(switches) {
    Body()->addWidget(MakeRichLabel(
        "LabelFolderHint",
        QStringLiteral("Wählen Sie einen Ordner und die Bildformate: seine Bilder kommen in die "
                       "Liste unten."),
        this));

    auto* split = new QHBoxLayout();
    split->setSpacing(24);
    fTree = new TFolderTree(this);
    fTree->setObjectName(QStringLiteral("ShellTreeViewFolder"));
    fTree->setAccessibleName(QStringLiteral("Ordner"));
    fTree->setFixedWidth(256);
    split->addWidget(fTree);

    auto* right = new QVBoxLayout();
    right->setSpacing(8);
    fAll = new TSwitchButton(this);
    fAll->setObjectName(QStringLiteral("ToggleSwitchFormatsAll"));
    fAll->SetCaptions(QStringLiteral("Alle Bildformate"),
                      QStringLiteral("Ausgewählte Bildformate"));
    right->addWidget(fAll);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(4);
    // Three switches per row: index i goes to row i / 3, column i % 3, e.g. i = 4 lands in row 1,
    // column 1.
    for (int i = 0; i < TFormatSwitches::Count; ++i) {
        const char* name = TFormatSwitches::Formats()[static_cast<std::size_t>(i)].Name;
        auto* format = new TSwitchButton(this);
        format->setObjectName(SwitchName(name));
        // The off caption is the format name prefixed with "kein ".
        format->SetCaptions(QLatin1String(name), QStringLiteral("kein ") + QLatin1String(name));
        grid->addWidget(format, i / 3, i % 3);
        fFormats[static_cast<std::size_t>(i)] = format;
        // i is captured by value, so each switch sets only its own format in the filter.
        connect(format, &QAbstractButton::toggled, this,
                [this, i](bool on) { fSwitches.SetFormat(i, on); });
    }
    right->addLayout(grid);
    right->addStretch();
    fImport = new QPushButton(QStringLiteral("Ordner einlesen"), this);
    fImport->setObjectName(QStringLiteral("ButtonFolderImport"));
    fImport->setMinimumHeight(32);
    right->addWidget(fImport, 0, Qt::AlignLeft);
    split->addLayout(right, 1);
    Body()->addLayout(split, 1);

    QPushButton* cancel = AddButton("ButtonFolderCancel", QStringLiteral("Abbrechen"));
    fNext = AddButton("ButtonFolderNext", QStringLiteral("Weiter"));
    SetDefaultButton(fNext);
    SetEscapeButton(cancel);
    // The "all" switch writes straight into the filter. When the filter then emits Changed,
    // ShowSwitches redraws every switch from it.
    connect(fAll, &QAbstractButton::toggled, &fSwitches, &TFormatSwitches::SetAll);
    connect(&fSwitches, &TFormatSwitches::Changed, this, &TFolderPage::ShowSwitches);
    connect(fImport, &QPushButton::clicked, this, &TFolderPage::ImportRequested);
    connect(fNext, &QPushButton::clicked, this, &TFolderPage::Next);
    connect(cancel, &QPushButton::clicked, this, &TFolderPage::Cancel);
    // Loads the filter's state into the switches once at construction.
    ShowSwitches();
}

void TFolderPage::SetSwitchCaptions(int index, const QString& on, const QString& off) {
    (index < 0 ? fAll : fFormats[static_cast<std::size_t>(index)])->SetCaptions(on, off);
}

void TFolderPage::SetImporting(bool importing) {
    // Cancel stays enabled while an import runs; only import and Next are locked.
    fImport->setEnabled(!importing);
    fNext->setEnabled(!importing);
}

/// The switches follow the filter; setting them does not feed back into it.
void TFolderPage::ShowSwitches() {
    // This blocker holds for the whole function, while each format's blocker ends with its loop
    // pass, so only the switch being set is silenced at a time.
    const QSignalBlocker blockAll(fAll);
    fAll->setChecked(fSwitches.All());
    for (int i = 0; i < TFormatSwitches::Count; ++i) {
        TSwitchButton* format = fFormats[static_cast<std::size_t>(i)];
        const QSignalBlocker block(format);
        format->setChecked(fSwitches.Format(i));
    }
}

}  // namespace quillmere::shell
