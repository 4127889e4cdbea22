/*
 * A frame with a fixed-height title bar and a content area, both placed by hand rather than by a
 * layout. The panel's height switches between CollapsedHeight and the expanded height given to the
 * constructor; SetExpanded sets it and shows or hides the content. Mouse events on the title bar
 * and the caption reach HandleTitleMouse through the event filter: a press records where the panel
 * was taken, a move past the drag distance becomes DragMoved only while the panel is movable, and
 * a release ends in DragFinished or, without a drag, TitleClicked. On a panel that is not movable,
 * a left press on the body reports TitleClicked as well.
 */
#include "shell/widgets/collapsible_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include "shell/widgets/switch_button.h"

namespace quillmere::shell {

TCollapsiblePanel::TCollapsiblePanel(const QString& name, int expandedHeight, QWidget* parent)
    : QFrame(parent), fExpandedHeight(expandedHeight) {
    setObjectName(name);
    setProperty("role", QStringLiteral("panel"));
    setFrameShape(QFrame::NoFrame);

    // The title bar has no layout around it; resizeEvent keeps it at full width and TitleHeight.
    fTitle = new QWidget(this);
    fTitle->setObjectName(name + QStringLiteral("Title"));
    fTitle->setProperty("role", QStringLiteral("panelTitle"));
    fTitle->setAttribute(Qt::WA_StyledBackground);
    fTitle->setGeometry(0, 0, width(), TitleHeight);
    // Presses on the title bar and caption go through HandleTitleMouse; the switch and edit button
    // take their own clicks.
    fTitle->installEventFilter(this);
    auto* title = new QHBoxLayout(fTitle);
    title->setContentsMargins(10, 0, 6, 0);
    title->setSpacing(12);
    fSwitch = new TSwitchButton(fTitle);
    fSwitch->setObjectName(name + QStringLiteral("Switch"));
    fSwitch->SetCaptions(QStringLiteral("aktiviert"), QStringLiteral("deaktiviert"));
    title->addWidget(fSwitch);
    fCaption = new QLabel(fTitle);
    fCaption->setProperty("role", QStringLiteral("title"));
    // The caption gets its own filter because a press on it is delivered to the label, not to the
    // title bar.
    fCaption->installEventFilter(this);
    title->addWidget(fCaption, 1);
    fEdit = new QToolButton(fTitle);
    fEdit->setObjectName(name + QStringLiteral("Edit"));
    fEdit->setText(QStringLiteral("Bearbeiten"));
    fEdit->setAccessibleName(fEdit->text());
    fEdit->setProperty("role", QStringLiteral("edit"));
    fEdit->setCursor(Qt::PointingHandCursor);
    title->addWidget(fEdit);
    connect(fEdit, &QToolButton::clicked, this, &TCollapsiblePanel::EditClicked);

    fContent = new QWidget(this);
    fContent->setObjectName(name + QStringLiteral("Content"));
    // Starts collapsed, matching fExpanded being false: content hidden, height fixed at
    // CollapsedHeight.
    fContent->hide();
    setFixedHeight(CollapsedHeight);
}

void TCollapsiblePanel::SetCaption(const QString& caption) {
    // The caption is trimmed, and the accessible name follows the shown text.
    fCaption->setText(caption.trimmed());
    fCaption->setAccessibleName(fCaption->text());
}

QString TCollapsiblePanel::Caption() const {
    return fCaption->text();
}

void TCollapsiblePanel::SetExpanded(bool expanded) {
    // Setting the same state again changes nothing.
    if (expanded == fExpanded) {
        return;
    }
    fExpanded = expanded;
    // CurrentHeight already reads the new fExpanded, so the height matches the state.
    setFixedHeight(CurrentHeight());
    fContent->setVisible(expanded);
}

void TCollapsiblePanel::SetMovable(bool movable) {
    fMovable = movable;
    // The cursor tells the user what the title does: the move cursor for dragging, the pointing
    // hand for a click that toggles.
    const Qt::CursorShape shape = movable ? Qt::SizeAllCursor : Qt::PointingHandCursor;
    fTitle->setCursor(shape);
    fCaption->setCursor(shape);
}

void TCollapsiblePanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    fTitle->setGeometry(0, 0, width(), TitleHeight);
    // The content starts at CollapsedHeight, two pixels below the title bar, and fills the rest of
    // the expanded height: 200 gives it 164. It is placed even while hidden.
    fContent->setGeometry(0, CollapsedHeight, width(), fExpandedHeight - CollapsedHeight);
}

void TCollapsiblePanel::mousePressEvent(QMouseEvent* event) {
    // A click on the body outside its controls counts as a click on the panel: the destination
    // page toggles its groups that way.
    if (event->button() == Qt::LeftButton && !fMovable) {
        emit TitleClicked();
        event->accept();
        return;
    }
    // A movable panel, or any button other than the left one, gets the frame's default handling.
    QFrame::mousePressEvent(event);
}

bool TCollapsiblePanel::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == fTitle || watched == fCaption) && HandleTitleMouse(event)) {
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

bool TCollapsiblePanel::HandleTitleMouse(QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) {
                return false;
            }
            // Mapped from the global position so that presses on the title bar and on the caption,
            // whose own coordinates differ, both give a point in the panel's coordinates.
            fPressPos = mapFromGlobal(mouse->globalPosition().toPoint());
            fDragging = false;
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A panel that is not movable leaves moves unhandled, so it never drags.
            if (!fMovable || !(mouse->buttons() & Qt::LeftButton)) {
                return false;
            }
            const QPoint global = mouse->globalPosition().toPoint();
            // Moves shorter than the platform's start distance (10 pixels by default) are
            // swallowed: 4 right and 3 down is 7 and starts no drag.
            if (!fDragging && (mapFromGlobal(global) - fPressPos).manhattanLength() <
                                  QApplication::startDragDistance()) {
                return true;
            }
            fDragging = true;
            emit DragMoved(global, fPressPos);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) {
                return false;
            }
            // Without a drag, a release counts as a click, so a short click also reports
            // TitleClicked on a movable panel.
            if (fDragging) {
                fDragging = false;
                emit DragFinished(mouse->globalPosition().toPoint());
            } else {
                emit TitleClicked();
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace quillmere::shell
