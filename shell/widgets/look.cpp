/*
 * Sets the application's look in one call: ApplyLook picks the Fusion style, installs a dark
 * palette and then a style sheet whose rules pick widgets by object name or by a "role" property
 * that pages set on their controls. The palette colours what the sheet does not name, such as
 * selections, tool tips, links and disabled text.
 */
#include "shell/widgets/look.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace quillmere::shell {

namespace {

// The accent is the hover green of the design, colour value 4245299.
constexpr const char* StyleSheet = R"(
QWidget#PanelContent, QStackedWidget > QWidget { background: #23272e; }
QWidget#ImageMainTop { background: #16191d; }
QWidget#ImageMainBottom { background: #16191d; }
QWidget#RzPanelPreview { background: #1c2026; border-top: 1px solid #323843; }
QLabel[role="title"] { color: #e8eaed; font-weight: bold; }
QLabel[role="heading"] { color: #f1f3f4; font-size: 15pt; font-weight: bold; }
QLabel[role="footer"] { color: #9aa0a6; }
QLabel[role="link"] { color: #e8eaed; }
QLabel[role="link"]:hover { color: #33c740; }
QToolButton[role="frame"], QToolButton[role="close"] { border: none; background: transparent; }
QToolButton[role="frame"]:hover { background: #2c3139; }
QToolButton[role="close"]:hover { background: #c42b1c; }
QToolButton[role="language"] { color: #e8eaed; border: 1px solid #3c434d; border-radius: 4px;
    padding: 2px 8px; font-weight: bold; }
QToolButton[role="language"]:hover { border-color: #33c740; color: #33c740; }
QToolButton[role="tile"] { background: #2c3139; color: #e8eaed; border: 1px solid #3c434d;
    border-radius: 12px; font-weight: bold; padding: 16px; }
QToolButton[role="tile"]:hover, QToolButton[role="tile"]:focus { border: 2px solid #33c740; color: #33c740; }
QPushButton { background: #2c3139; color: #e8eaed; border: 1px solid #3c434d;
    border-radius: 6px; padding: 4px 16px; }
QPushButton:hover, QPushButton:focus { border-color: #33c740; }
QPushButton:disabled { color: #5f6875; }
QPushButton[role="primary"] { background: #33c740; color: #0f1a11; border: none; font-weight: bold; }
QPushButton[role="primary"]:hover, QPushButton[role="primary"]:focus { background: #45d952; }
QListView, QTreeView, QPlainTextEdit { background: #1c2026; color: #e8eaed; border: 1px solid #323843;
    border-radius: 6px; }
QProgressBar { background: #1c2026; border: none; border-radius: 6px; }
QProgressBar::chunk { background: #33c740; border-radius: 6px; }
QDialog { background: #23272e; }
QWidget[role="panelTitle"] { background: #2c3139; border-radius: 6px; }
QToolButton[role="edit"] { background: transparent; color: #9aa0a6; border: 1px solid #3c434d;
    border-radius: 4px; padding: 2px 10px; }
QToolButton[role="edit"]:hover, QToolButton[role="edit"]:focus { color: #33c740; border-color: #33c740; }
QLineEdit { background: #1c2026; color: #e8eaed; border: 1px solid #3c434d; border-radius: 4px;
    padding: 2px 6px; }
QLineEdit:focus { border-color: #33c740; }
QLineEdit:disabled { color: #5f6875; }
QMenu { background: #2c3139; color: #e8eaed; border: 1px solid #3c434d; }
QMenu::item:selected { background: #33c740; color: #0f1a11; }
)";

// Built fresh on each call. Every colour set here also appears in the style sheet above, so
// changing one of them means changing it in both places for widgets styled by the sheet and by the
// palette to keep matching.
QPalette DarkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x23, 0x27, 0x2e));
    palette.setColor(QPalette::WindowText, QColor(0xe8, 0xea, 0xed));
    palette.setColor(QPalette::Base, QColor(0x1c, 0x20, 0x26));
    palette.setColor(QPalette::AlternateBase, QColor(0x2c, 0x31, 0x39));
    palette.setColor(QPalette::Text, QColor(0xe8, 0xea, 0xed));
    palette.setColor(QPalette::Button, QColor(0x2c, 0x31, 0x39));
    palette.setColor(QPalette::ButtonText, QColor(0xe8, 0xea, 0xed));
    // Selections and links use the same accent as the sheet's hover and focus borders, with the
    // near-black HighlightedText for contrast on top of it.
    palette.setColor(QPalette::Highlight, QColor(0x33, 0xc7, 0x40));
    palette.setColor(QPalette::HighlightedText, QColor(0x0f, 0x1a, 0x11));
    palette.setColor(QPalette::ToolTipBase, QColor(0x2c, 0x31, 0x39));
    palette.setColor(QPalette::ToolTipText, QColor(0xe8, 0xea, 0xed));
    palette.setColor(QPalette::Link, QColor(0x33, 0xc7, 0x40));
    palette.setColor(QPalette::PlaceholderText, QColor(0x9a, 0xa0, 0xa6));
    // Only the Disabled group gets these greys; setColor without a group above set Text and
    // ButtonText for every group, and these two calls then override just the disabled state.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x5f, 0x68, 0x75));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x5f, 0x68, 0x75));
    return palette;
}

}  // namespace

// The sheet is set last so its rules act on top of Fusion and the palette. Its role selectors
// match a dynamic property when Qt polishes a widget, so a role changed after a widget is shown
// only takes effect once that widget is polished again.
void ApplyLook(QApplication& application) {
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setPalette(DarkPalette());
    application.setStyleSheet(QLatin1String(StyleSheet));
}

}  // namespace quillmere::shell
