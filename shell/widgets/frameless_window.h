#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <array>

#include "shell/widgets/window_geometry.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quillmere::shell {

class TResizeGrip;

/// A window without the system's frame: its own dark title bar with the program's name and the
/// minimise, maximise and close buttons, a bottom bar, and resize grips on every edge and
/// corner. Moving and resizing are left to the system (left button only); maximising is the
/// program's own (see TWindowGeometry). An edge dropped within a few pixels of a work-area
/// edge snaps onto it.
class TFramelessWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int TitleBarHeight = 34;
    static constexpr int BottomBarHeight = 28;
    static constexpr int GripWidth = 6;

    explicit TFramelessWindow(QWidget* parent = nullptr);

    /// Where the window's pages go.
    QWidget* Content() const { return fContent; }
    /// Holds controls shown on the right of the title bar, before the frame buttons.
    QWidget* TitleTools() const { return fTitleTools; }
    QWidget* BottomBar() const { return fBottomBar; }

    TWindowGeometry& Geometry() { return fGeometry; }
    /// The available area of the monitor nearest the window.
    QRect WorkArea() const;
    void ToggleMaximized();

    /// Starts a system move from a press on a bar; false when the system cannot, and the bar
    /// then moves the window itself.
    bool StartMove();
    /// Starts a system resize from a grip; the window is no longer maximised.
    bool StartResize(Qt::Edges edges);

  signals:
    void CloseRequested();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void BuildTitleBar(QVBoxLayout* layout);
    void PlaceGrips();

    TWindowGeometry fGeometry;
    QWidget* fTitleBar = nullptr;
    QWidget* fTitleTools = nullptr;
    QWidget* fContent = nullptr;
    QWidget* fBottomBar = nullptr;
    std::array<TResizeGrip*, 8> fGrips{};
    bool fSnapping = false;
};

}  // namespace quillmere::shell
