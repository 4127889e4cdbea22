/*
 * Builds the main menu: a centred heading, four fixed-size tiles in a two-by-two grid, and a
 * version label at the bottom. The version label stays empty here and is reached through
 * VersionLabel(). AddTile only creates each tile; the constructor then places it in the grid and
 * forwards its click as that tile's own signal, so the page keeps no state beyond its widgets.
 */
#include "shell/pages/main_menu_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include "shell/widgets/svg_picture.h"

namespace quillmere::shell {

TMainMenuPage::TMainMenuPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RzPanelMain"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 16);
    layout->setSpacing(24);

    auto* heading = new QLabel(QStringLiteral("Was möchten Sie tun?"), this);
    heading->setObjectName(QStringLiteral("LabelMainTop"));
    heading->setProperty("role", QStringLiteral("heading"));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    auto* grid = new QGridLayout();
    grid->setSpacing(24);
    QToolButton* manual = AddTile("TileManual", QStringLiteral("Bilder von Hand auswählen"),
                                  QStringLiteral(":/quillmere/tile_manual.svg"));
    QToolButton* folder = AddTile("TileFolder", QStringLiteral("Ordner einlesen"),
                                  QStringLiteral(":/quillmere/tile_folder.svg"));
    QToolButton* clipboard = AddTile("TileClipboard", QStringLiteral("Zwischenablage überwachen"),
                                     QStringLiteral(":/quillmere/tile_clipboard.svg"));
    QToolButton* help =
        AddTile("TileHelp", QStringLiteral("Hilfe"), QStringLiteral(":/quillmere/tile_help.svg"));
    grid->addWidget(manual, 0, 0);
    grid->addWidget(folder, 0, 1);
    grid->addWidget(clipboard, 1, 0);
    grid->addWidget(help, 1, 1);
    // The stretches above and below the grid keep the tiles centred vertically. The fixed-size
    // tiles cannot fill the width, so setAlignment below centres them horizontally.
    layout->addStretch();
    layout->addLayout(grid);
    layout->addStretch();
    layout->setAlignment(grid, Qt::AlignHCenter);

    connect(manual, &QToolButton::clicked, this, &TMainMenuPage::ManualChosen);
    connect(folder, &QToolButton::clicked, this, &TMainMenuPage::FolderChosen);
    connect(clipboard, &QToolButton::clicked, this, &TMainMenuPage::ClipboardChosen);
    connect(help, &QToolButton::clicked, this, &TMainMenuPage::HelpChosen);

    fVersion = new QLabel(this);
    fVersion->setObjectName(QStringLiteral("LabelVersion"));
    fVersion->setProperty("role", QStringLiteral("footer"));
    fVersion->setAlignment(Qt::AlignRight);
    layout->addWidget(fVersion);
    // Enter on a tile chooses it, as Space does.
    for (QToolButton* tile : {manual, folder, clipboard, help}) {
        for (const QKeySequence& key :
             {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
            auto* shortcut = new QShortcut(key, tile);
            // WidgetShortcut makes only the focused tile react, so Enter clicks exactly that tile.
            // Both Return and keypad Enter are bound.
            shortcut->setContext(Qt::WidgetShortcut);
            connect(shortcut, &QShortcut::activated, tile, &QToolButton::click);
        }
    }
    // Tab moves through the tiles row by row, matching their grid positions.
    setTabOrder(manual, folder);
    setTabOrder(folder, clipboard);
    setTabOrder(clipboard, help);
}

// Creates a tile parented to the page but in no layout; the caller places it. The icon is rendered
// from the SVG at the 64 pixels it is shown at.
QToolButton* TMainMenuPage::AddTile(const char* name, const QString& text, const QString& icon) {
    auto* tile = new QToolButton(this);
    tile->setObjectName(QLatin1String(name));
    tile->setText(text);
    tile->setIcon(SvgIcon(icon, 64));
    tile->setIconSize(QSize(64, 64));
    tile->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tile->setFixedSize(296, 168);
    tile->setProperty("role", QStringLiteral("tile"));
    // StrongFocus lets a tile take focus by Tab or by click, which the WidgetShortcut bindings
    // depend on.
    tile->setFocusPolicy(Qt::StrongFocus);
    return tile;
}

}  // namespace quillmere::shell
