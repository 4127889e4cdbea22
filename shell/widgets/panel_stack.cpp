/*
 * Lays out collapsible panels as a gapless column inside a scroll area and reorders them by drag.
 * fOrder is the single source of order; Relayout turns it into geometry, stacking each panel at
 * its current height and sizing the content widget to the total. A panel's drag signals reach
 * FollowDrag, which moves it freely, then FinishDrag, which hands the drop to DropPanelAt;
 * IndexForTop picks the new slot, and OrderChanged fires only when the sequence of names really
 * changed.
 */
#include "shell/widgets/panel_stack.h"

#include <QScrollBar>
#include <algorithm>

#include "shell/widgets/collapsible_panel.h"

namespace quillmere::shell {

TPanelStack::TPanelStack(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable: Relayout sets the content's size itself, its width to the viewport's and its
    // height to the sum of the panels, which is what makes the vertical scroll range.
    setWidgetResizable(false);
    fContent = new QWidget(this);
    fContent->setObjectName(QStringLiteral("PanelStackContent"));
    setWidget(fContent);
}

void TPanelStack::AddPanel(TCollapsiblePanel* panel) {
    panel->setParent(fContent);
    fOrder.push_back(panel);
    // The lambdas capture the panel, so the stack knows which panel is dragging without looking it
    // up from the signal's sender.
    connect(panel, &TCollapsiblePanel::DragMoved, this,
            [this, panel](QPoint global, QPoint grab) { FollowDrag(panel, global, grab); });
    connect(panel, &TCollapsiblePanel::DragFinished, this,
            [this, panel](QPoint global) { FinishDrag(panel, global); });
    panel->show();
    Relayout();
}

// Returns the first panel with that object name, or nullptr when none has it.
TCollapsiblePanel* TPanelStack::Panel(const QString& name) const {
    for (TCollapsiblePanel* panel : fOrder) {
        if (panel->objectName() == name) {
            return panel;
        }
    }
    return nullptr;
}

QStringList TPanelStack::Order() const {
    QStringList names;
    for (const TCollapsiblePanel* panel : fOrder) {
        names << panel->objectName();
    }
    return names;
}

// Example: with panels [A, B, C] and names [C, X, C], X is unknown and the second C is a
// duplicate, so the named part is [C]; A and B follow in their old order, giving [C, A, B].
void TPanelStack::SetOrder(const QStringList& names) {
    std::vector<TCollapsiblePanel*> order;
    for (const QString& name : names) {
        TCollapsiblePanel* panel = Panel(name);
        if (panel != nullptr && std::find(order.begin(), order.end(), panel) == order.end()) {
            order.push_back(panel);
        }
    }
    for (TCollapsiblePanel* panel : fOrder) {
        if (std::find(order.begin(), order.end(), panel) == order.end()) {
            order.push_back(panel);
        }
    }
    fOrder = std::move(order);
    Relayout();
}

void TPanelStack::Expand(TCollapsiblePanel* panel) {
    for (TCollapsiblePanel* other : fOrder) {
        if (other != panel) {
            other->SetExpanded(false);
        }
    }
    panel->SetExpanded(true);
    Relayout();
    // Relayout has run first, so panel->y() is the panel's new position. Only a panel whose bottom
    // is below the visible area is scrolled to; its top then becomes the top of the view.
    const int visibleTop = verticalScrollBar()->value();
    const int visibleBottom = visibleTop + viewport()->height();
    if (panel->y() + panel->height() > visibleBottom) {
        verticalScrollBar()->setValue(panel->y());
    }
}

void TPanelStack::Collapse(TCollapsiblePanel* panel) {
    panel->SetExpanded(false);
    Relayout();
}

void TPanelStack::CollapseAll() {
    for (TCollapsiblePanel* panel : fOrder) {
        panel->SetExpanded(false);
    }
    Relayout();
}

void TPanelStack::Toggle(TCollapsiblePanel* panel) {
    if (panel->Expanded()) {
        Collapse(panel);
    } else {
        Expand(panel);
    }
}

TCollapsiblePanel* TPanelStack::ExpandedPanel() const {
    for (TCollapsiblePanel* panel : fOrder) {
        if (panel->Expanded()) {
            return panel;
        }
    }
    return nullptr;
}

void TPanelStack::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    Relayout();
}

// Each panel starts where the one before ended, so the heights reported by CurrentHeight are the
// only source of spacing.
void TPanelStack::Relayout() {
    int top = 0;
    const int width = viewport()->width();
    for (TCollapsiblePanel* panel : fOrder) {
        panel->setGeometry(0, top, width, panel->CurrentHeight());
        top += panel->CurrentHeight();
    }
    fContent->resize(width, top);
}

void TPanelStack::FollowDrag(TCollapsiblePanel* panel, QPoint globalPos, QPoint grab) {
    // The panel follows the pointer above the others; the stack closes up at the drop.
    panel->raise();
    const int top = fContent->mapFromGlobal(globalPos).y() - grab.y();
    // The clamp keeps the panel inside the content: with content 500 high and a panel 100 high,
    // its top stays between 0 and 400.
    panel->move(0, std::clamp(top, 0, std::max(0, fContent->height() - panel->height())));
    // The grab offset is kept for FinishDrag, whose signal carries only the global position.
    fGrab = grab;
}

void TPanelStack::FinishDrag(TCollapsiblePanel* panel, QPoint globalPos) {
    // A release outside the visible area cancels: Relayout puts the panel back in its old slot.
    if (!viewport()->rect().contains(viewport()->mapFromGlobal(globalPos))) {
        Relayout();
        return;
    }
    DropPanelAt(panel, fContent->mapFromGlobal(globalPos).y() - fGrab.y());
}

// Example: A spans 0–40 and B 40–80; dropping a 40-high panel with top 50 gives middle 70, and
// both other middles (20 and 60) lie above it, so the index is 2.
int TPanelStack::IndexForTop(const TCollapsiblePanel* panel, int top) const {
    // The panel goes below every other panel whose middle lies above its own middle.
    const int middle = top + panel->height() / 2;
    int index = 0;
    for (const TCollapsiblePanel* other : fOrder) {
        if (other != panel && other->y() + other->height() / 2 < middle) {
            ++index;
        }
    }
    return index;
}

void TPanelStack::DropPanelAt(TCollapsiblePanel* panel, int top) {
    // A top more than the panel's height above the content, or below its end, counts as outside
    // and restores the old layout.
    if (top < -panel->height() || top > fContent->height()) {
        Relayout();
        return;
    }
    const int index = IndexForTop(panel, top);
    const QStringList before = Order();
    // The index counts only the other panels, so it is a valid slot in the vector once the dragged
    // panel is erased.
    fOrder.erase(std::find(fOrder.begin(), fOrder.end(), panel));
    fOrder.insert(fOrder.begin() + index, panel);
    Relayout();
    if (Order() != before) {
        emit OrderChanged(Order());
    }
}

}  // namespace quillmere::shell
