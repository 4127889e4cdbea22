/*
 * Builds the clipboard page: a hint, a stretch, the radar and the Next and Cancel buttons, whose
 * clicks are forwarded as the page's own signals. The radar is not placed in any layout.
 * resizeEvent moves it by hand to the spot RadarPosition computes.
 */
#include "shell/pages/clipboard_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include "shell/widgets/radar_widget.h"

namespace quillmere::shell {

TClipboardPage::TClipboardPage(QWidget* parent)
    : TWizardPage("RzPanelClipboard", "LabelClipboardTop",
                  QStringLiteral("Zwischenablage überwachen"), parent) {
    Body()->addWidget(MakeRichLabel(
        "LabelClipboardHint",
        QStringLiteral("Kopieren Sie Bilder in die Zwischenablage: jedes neue Bild kommt in die "
                       "Liste unten."),
        this));
    Body()->addStretch();
    // Left out of the layout on purpose, because resizeEvent sets its position.
    fRadar = new TRadarWidget(this);
    QPushButton* cancel = AddButton("ButtonClipboardCancel", QStringLiteral("Abbrechen"));
    QPushButton* next = AddButton("ButtonClipboardNext", QStringLiteral("Weiter"));
    SetDefaultButton(next);
    SetEscapeButton(cancel);
    connect(next, &QPushButton::clicked, this, &TClipboardPage::Next);
    connect(cancel, &QPushButton::clicked, this, &TClipboardPage::Cancel);
}

QPoint TClipboardPage::RadarPosition(QSize page, QSize radar) {
    // Integer division throughout. For example, a 600×400 page and a 100×100 radar give x = 300 −
    // 50 = 250 and y = (400 − 170) / 2 − 50 = 65.
    return QPoint(page.width() / 2 - radar.width() / 2,
                  (page.height() - 170) / 2 - radar.height() / 2);
}

void TClipboardPage::resizeEvent(QResizeEvent* event) {
    TWizardPage::resizeEvent(event);
    // The rule counts the preview list's 170 pixels as part of the page; here the list sits
    // below the page, outside it.
    const QSize designed(event->size().width(), event->size().height() + 170);
    fRadar->move(RadarPosition(designed, fRadar->size()));
}

}  // namespace quillmere::shell
