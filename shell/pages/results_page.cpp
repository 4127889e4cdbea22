/*
 * Shows the outcome of a run: a rich-text header, the stored files from the results model as a
 * thumbnail grid, a warnings header with a read-only warnings box, and two buttons.
 * Double-clicking an entry asks to open that file, and "Ordner im Dateimanager öffnen" asks to
 * open the folder of the selected entry. "Zum Hauptmenü", or Return or Enter anywhere on the page,
 * asks to go back. All of these leave the work to the owner through signals.
 */
#include "shell/pages/results_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "shell/models/image_list_model.h"
#include "shell/widgets/wizard_page.h"

namespace quillmere::shell {

TResultsPage::TResultsPage(TImageListModel& results, QWidget* parent)
    : QWidget(parent), fResults(results) {
    setObjectName(QStringLiteral("RzPanelResult"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(12);

    fHeader = MakeRichLabel("ElHTMLLabelResultTop", QString(), this);
    fHeader->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(fHeader);

    layout->addWidget(MakeRichLabel(
        "ElHTMLLabelResultHint",
        QStringLiteral("Weitere Aktionen für ausgewählte Bilder: <B>Rechte Maustaste</B> benutzen"),
        this));

    fList = new QListView(this);
    fList->setObjectName(QStringLiteral("FolderMViewResultImages"));
    fList->setAccessibleName(QStringLiteral("Gespeicherte Bilder"));
    // The page only reads paths from the model, through PathRole.
    fList->setModel(&fResults);
    fList->setViewMode(QListView::IconMode);
    fList->setIconSize(QSize(128, 96));
    // Each 160 x 136 grid cell is larger than the 128 x 96 icon, leaving room below it for the
    // wrapped caption.
    fList->setGridSize(QSize(160, 136));
    // Adjust lays the icons out again whenever the view is resized, and Static keeps the user from
    // dragging them around.
    fList->setResizeMode(QListView::Adjust);
    fList->setMovement(QListView::Static);
    fList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fList->setWordWrap(true);
    // The list gets three parts of the spare height and the warnings box two.
    layout->addWidget(fList, 3);

    fWarningsHeader = MakeRichLabel("ElHTMLLabelResultWarnings", QString(), this);
    layout->addWidget(fWarningsHeader);
    fWarnings = new QPlainTextEdit(this);
    fWarnings->setObjectName(QStringLiteral("RzMemoResultWarnings"));
    fWarnings->setAccessibleName(QStringLiteral("Warnungen"));
    fWarnings->setReadOnly(true);
    fWarnings->setLineWrapMode(QPlainTextEdit::NoWrap);
    fWarnings->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(fWarnings, 2);

    auto* buttons = new QHBoxLayout();
    auto* openFolder = new QPushButton(QStringLiteral("Ordner im Dateimanager öffnen"), this);
    openFolder->setObjectName(QStringLiteral("ButtonResultOpenFolder"));
    auto* mainMenu = new QPushButton(QStringLiteral("Zum Hauptmenü"), this);
    mainMenu->setObjectName(QStringLiteral("ButtonResultMainMenu"));
    mainMenu->setProperty("role", QStringLiteral("primary"));
    for (QPushButton* button : {openFolder, mainMenu}) {
        button->setMinimumHeight(32);
        button->setMinimumWidth(112);
    }
    buttons->addWidget(openFolder);
    buttons->addStretch();
    buttons->addWidget(mainMenu);
    layout->addLayout(buttons);

    // Nothing is emitted while no entry is selected, so this button never sends an empty path.
    connect(openFolder, &QPushButton::clicked, this, [this] {
        const QString path = CurrentPath();
        if (!path.isEmpty()) {
            emit OpenFolderRequested(path);
        }
    });
    connect(fList, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        // A double-click emits the path of the clicked entry, whatever the selection is.
        emit OpenFileRequested(index.data(TImageListModel::PathRole).toString());
    });
    connect(mainMenu, &QPushButton::clicked, this, &TResultsPage::MainMenu);
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        // WidgetWithChildrenShortcut lets Return or Enter click "Zum Hauptmenü" while the focus is
        // anywhere inside the page, including the list.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, mainMenu, &QPushButton::click);
    }
}

void TResultsPage::SetHeader(const QString& richText) {
    fHeader->setText(richText);
}

void TResultsPage::SetWarningsHeader(const QString& richText) {
    fWarningsHeader->setText(richText);
}

void TResultsPage::SetWarnings(const QStringList& lines) {
    // The lines become one text with one warning per line; an empty list empties the box.
    fWarnings->setPlainText(lines.join(QLatin1Char('\n')));
}

void TResultsPage::Clear() {
    fHeader->clear();
    fWarningsHeader->clear();
    fWarnings->clear();
}

QString TResultsPage::CurrentPath() const {
    const QModelIndex current = fList->currentIndex();
    // The current index can stay on an entry after a Ctrl-click deselects it, so it counts only
    // while that entry is still selected.
    if (!current.isValid() || !fList->selectionModel()->isSelected(current)) {
        return {};
    }
    return current.data(TImageListModel::PathRole).toString();
}

}  // namespace quillmere::shell
