#pragma once

#include <QScrollArea>
#include <QStringList>
#include <vector>

namespace quillmere::shell {

class TCollapsiblePanel;

/// A stack of collapsible panels, from the top without gaps, of which at most one is
/// expanded (an accordion). On the action page the user moves a panel by dragging its title
/// bar; the stack closes up again, and its order is the order of the panels' names.
class TPanelStack : public QScrollArea {
    Q_OBJECT
  public:
    explicit TPanelStack(QWidget* parent = nullptr);

    /// Puts a panel at the bottom of the stack.
    void AddPanel(TCollapsiblePanel* panel);
    const std::vector<TCollapsiblePanel*>& Panels() const { return fOrder; }
    TCollapsiblePanel* Panel(const QString& name) const;

    /// The panels' names from the top.
    QStringList Order() const;
    /// Restacks the panels in the order of `names`; unknown names are passed over and panels
    /// not named keep their relative order below the named ones.
    void SetOrder(const QStringList& names);

    /// Collapses every other panel, expands `panel` and scrolls it into view when its bottom
    /// lies below the visible area.
    void Expand(TCollapsiblePanel* panel);
    void Collapse(TCollapsiblePanel* panel);
    void CollapseAll();
    void Toggle(TCollapsiblePanel* panel);
    TCollapsiblePanel* ExpandedPanel() const;

    /// Moves a panel so that its top is at `top` of the stack's content, as a drag does, and
    /// drops it there: the stack closes up. A drop outside the stack puts it back.
    void DropPanelAt(TCollapsiblePanel* panel, int top);

  signals:
    void OrderChanged(const QStringList& names);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Relayout();
    void FollowDrag(TCollapsiblePanel* panel, QPoint globalPos, QPoint grab);
    void FinishDrag(TCollapsiblePanel* panel, QPoint globalPos);
    int IndexForTop(const TCollapsiblePanel* panel, int top) const;

    QWidget* fContent;
    std::vector<TCollapsiblePanel*> fOrder;
    QPoint fGrab;
};

}  // namespace quillmere::shell
