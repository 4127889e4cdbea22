#include "shell/pages/action_page.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace quillmere::shell {

TActionPage::TActionPage(QWidget* parent)
    : TWizardPage("RzPanelBatch", "LabelBatchTop", QStringLiteral("Aktionen"), parent) {
    fActions = new QLabel(this);
    fActions->setObjectName(QStringLiteral("LabelBatchActions"));
    fActions->setTextFormat(Qt::RichText);
    fActions->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Body()->addWidget(fActions, 1);

    fContact = MakeRichLabel(
        "ElHTMLLabelContact",
        QStringLiteral("Fehlt Ihnen eine Funktion? <B><U>Schreiben Sie uns!</U></B>"), this);
    fContact->setCursor(Qt::PointingHandCursor);
    fContact->setFocusPolicy(Qt::TabFocus);
    fContact->installEventFilter(this);
    Body()->addWidget(fContact);

    QPushButton* back = AddButton("ButtonBatchBack", QStringLiteral("Zurück"));
    QPushButton* cancel = AddButton("ButtonBatchCancel", QStringLiteral("Abbrechen"));
    QPushButton* next = AddButton("ButtonBatchNext", QStringLiteral("Weiter"));
    SetDefaultButton(next);
    SetEscapeButton(cancel);
    connect(back, &QPushButton::clicked, this, &TActionPage::Back);
    connect(cancel, &QPushButton::clicked, this, &TActionPage::Cancel);
    connect(next, &QPushButton::clicked, this, &TActionPage::Next);
}

bool TActionPage::eventFilter(QObject* watched, QEvent* event) {
    // The whole label is the link: a click, or Enter or Space while it has the focus.
    if (watched == fContact) {
        const bool click = event->type() == QEvent::MouseButtonRelease &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        const bool key = event->type() == QEvent::KeyPress &&
                         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter);
        if (click || key) {
            emit ContactRequested();
            return true;
        }
    }
    return TWizardPage::eventFilter(watched, event);
}

void TActionPage::ShowActions(const QStringList& captions, const QList<bool>& enabled) {
    QString html = QStringLiteral("<ol>");
    for (int i = 0; i < captions.size(); ++i) {
        const bool on = i < enabled.size() && enabled[i];
        html +=
            QStringLiteral("<li style=\"margin-bottom:6px\">%1%2</li>")
                .arg(captions[i].toHtmlEscaped(),
                     on ? QStringLiteral(" &nbsp;<b style=\"color:#33C740\">●</b>") : QString());
    }
    fActions->setText(html + QStringLiteral("</ol>"));
}

}  // namespace quillmere::shell
