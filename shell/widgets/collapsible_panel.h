#pragma once

#include <QFrame>
#include <QPoint>

class QLabel;
class QToolButton;

namespace quillmere::shell {

class TSwitchButton;

/// A panel of the action or destination page: a title bar with an on/off switch, the caption
/// and an edit button, and below it the panel's controls, shown only while it is expanded.
/// Dragging the title bar reports the pointer so that the stack can move the panel; a click on
/// the title bar that is no drag reports a click.
class TCollapsiblePanel : public QFrame {
    Q_OBJECT
  public:
    static constexpr int TitleHeight = 34;
    static constexpr int CollapsedHeight = 36;

    /// `name` is the panel's object name; the switch, caption and edit button are named after
    /// it. `expandedHeight` is the panel's height with its controls shown.
    TCollapsiblePanel(const QString& name, int expandedHeight, QWidget* parent = nullptr);

    /// Where the panel's controls go.
    QWidget* Content() const { return fContent; }
    TSwitchButton* Switch() const { return fSwitch; }
    QToolButton* EditButton() const { return fEdit; }
    void SetCaption(const QString& caption);
    QString Caption() const;

    bool Expanded() const { return fExpanded; }
    void SetExpanded(bool expanded);
    int ExpandedHeight() const { return fExpandedHeight; }
    /// The height the panel takes in its stack.
    int CurrentHeight() const { return fExpanded ? fExpandedHeight : CollapsedHeight; }
    /// Whether dragging the title bar moves the panel (the action page) or a click toggles it
    /// (the destination page).
    void SetMovable(bool movable);

  signals:
    void EditClicked();
    void TitleClicked();
    /// The title bar is being dragged; `globalPos` is the pointer, `grab` where the panel was
    /// taken, in the panel's coordinates.
    void DragMoved(QPoint globalPos, QPoint grab);
    void DragFinished(QPoint globalPos);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool HandleTitleMouse(QEvent* event);

    QWidget* fTitle;
    TSwitchButton* fSwitch;
    QLabel* fCaption;
    QToolButton* fEdit;
    QWidget* fContent;
    int fExpandedHeight;
    bool fExpanded = false;
    bool fMovable = false;
    bool fDragging = false;
    QPoint fPressPos;
};

}  // namespace quillmere::shell
