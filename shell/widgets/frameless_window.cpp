/*
 * Builds a window without the system frame: a title bar with three drawn buttons on top, a content
 * panel, a bottom bar, and eight invisible grips over the edges and corners. Pressing a bar or a
 * grip first asks the platform to move or resize the window. Where that fails, the widget itself
 * moves or resizes the window on each mouse move until the button is released. Maximizing and
 * restoring go through fGeometry with the work area of the window's screen, and each move of a
 * visible window is snapped by SnapToEdges.
 */
#include "shell/widgets/frameless_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace quillmere::shell {

namespace {

/// The three frame buttons, drawn as vector strokes so that they stay sharp at any scale.
class TFrameButton : public QToolButton {
  public:
    enum TKind { Minimize, Maximize, Close };

    TFrameButton(TKind kind, const char* name, const QString& hint, QWidget* parent)
        : QToolButton(parent), fKind(kind) {
        setObjectName(QLatin1String(name));
        setToolTip(hint);
        setAccessibleName(hint);
        // 46 pixels wide and as tall as the title bar, so the three buttons fill its right end.
        setFixedSize(46, TFramelessWindow::TitleBarHeight);
        setFocusPolicy(Qt::TabFocus);
        // A "role" property that tells the close button apart from the other two.
        setProperty("role", kind == Close ? QStringLiteral("close") : QStringLiteral("frame"));
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        // The base draws the background and hover state; the glyph is stroked over it.
        QToolButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::ButtonText), 1.4));
        // Each glyph spans 10 pixels around the button's centre.
        const QPointF c = QRectF(rect()).center();
        switch (fKind) {
            case Minimize:
                painter.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
                break;
            case Maximize:
                painter.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
                break;
            case Close:
                painter.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
                painter.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
                break;
        }
    }

  private:
    TKind fKind;
};

/// A bar that moves the window: by the system, or itself where the system cannot.
class TDragBar : public QWidget {
  public:
    TDragBar(TFramelessWindow* window, const char* name) : QWidget(window), fWindow(window) {
        setObjectName(QLatin1String(name));
        setAttribute(Qt::WA_StyledBackground);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            return;
        }
        // StartMove returns false when the platform cannot move the window, and only then does
        // this bar move it. The offset keeps the pressed point under the cursor.
        fManualDrag = !fWindow->StartMove();
        fPressOffset = event->globalPosition().toPoint() - fWindow->pos();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (fManualDrag && (event->buttons() & Qt::LeftButton)) {
            // E.g. a press 30 pixels right of the window's left edge keeps that edge 30 pixels
            // left of the cursor.
            fWindow->move(event->globalPosition().toPoint() - fPressOffset);
        }
    }
    void mouseReleaseEvent(QMouseEvent*) override { fManualDrag = false; }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Only the top bar maximizes on a double click; the bottom bar, of the same class, does
        // not.
        if (event->button() == Qt::LeftButton && objectName() == QLatin1String("ImageMainTop")) {
            fWindow->ToggleMaximized();
        }
    }

  private:
    TFramelessWindow* fWindow;
    QPoint fPressOffset;
    bool fManualDrag = false;
};

Qt::CursorShape CursorFor(Qt::Edges edges) {
    // Opposite corners share a diagonal cursor; a single left or right edge gets the horizontal
    // cursor, and anything else gets the vertical one.
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge)) {
        return Qt::SizeFDiagCursor;
    }
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge)) {
        return Qt::SizeBDiagCursor;
    }
    return (edges & (Qt::LeftEdge | Qt::RightEdge)) ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

/// The bounds after dragging the given edges by `delta`, kept at the minimum size.
QRect ResizedBounds(QRect bounds, Qt::Edges edges, QPoint delta, QSize minimum) {
    if (edges & Qt::LeftEdge) {
        // Each moved edge stops where the size would fall below the minimum. E.g. left 100, right
        // 999, minimum width 800 and delta +200: the left becomes min(300, 200) = 200, leaving 800
        // pixels.
        bounds.setLeft(std::min(bounds.left() + delta.x(), bounds.right() - minimum.width() + 1));
    }
    if (edges & Qt::RightEdge) {
        bounds.setRight(std::max(bounds.right() + delta.x(), bounds.left() + minimum.width() - 1));
    }
    if (edges & Qt::TopEdge) {
        bounds.setTop(std::min(bounds.top() + delta.y(), bounds.bottom() - minimum.height() + 1));
    }
    if (edges & Qt::BottomEdge) {
        bounds.setBottom(
            std::max(bounds.bottom() + delta.y(), bounds.top() + minimum.height() - 1));
    }
    return bounds;
}

}  // namespace

/// An invisible strip on an edge or corner that resizes the window from there.
class TResizeGrip : public QWidget {
  public:
    TResizeGrip(TFramelessWindow* window, Qt::Edges edges)
        : QWidget(window), fWindow(window), fEdges(edges) {
        setCursor(CursorFor(edges));
    }
    Qt::Edges Edges() const { return fEdges; }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) {
            return;
        }
        // The system resize is tried first; StartResize tells fGeometry whether or not the
        // platform takes over.
        fManualResize = !fWindow->StartResize(fEdges);
        fLastGlobal = event->globalPosition().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!fManualResize || !(event->buttons() & Qt::LeftButton)) {
            return;
        }
        const QPoint global = event->globalPosition().toPoint();
        // The delta is taken from the previous move, not from the press, since the geometry
        // already holds every earlier step.
        fWindow->setGeometry(ResizedBounds(fWindow->geometry(), fEdges, global - fLastGlobal,
                                           fWindow->minimumSize()));
        fLastGlobal = global;
    }
    void mouseReleaseEvent(QMouseEvent*) override { fManualResize = false; }

  private:
    TFramelessWindow* fWindow;
    Qt::Edges fEdges;
    QPoint fLastGlobal;
    bool fManualResize = false;
};

TFramelessWindow::TFramelessWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    // The window never shrinks below its designed size, which manual resizing also keeps.
    setMinimumSize(DesignedWidth, DesignedHeight);
    setWindowTitle(QStringLiteral("Quillmere"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Built first, so the title bar sits at the top of the layout.
    BuildTitleBar(layout);

    fContent = new QWidget(this);
    fContent->setObjectName(QStringLiteral("PanelContent"));
    layout->addWidget(fContent, 1);

    fBottomBar = new TDragBar(this, "ImageMainBottom");
    fBottomBar->setFixedHeight(BottomBarHeight);
    layout->addWidget(fBottomBar);

    // One grip per side and per corner; their order does not matter, as PlaceGrips reads each
    // grip's edges.
    const std::array<Qt::Edges, 8> edges = {Qt::LeftEdge,
                                            Qt::RightEdge,
                                            Qt::TopEdge,
                                            Qt::TopEdge | Qt::LeftEdge,
                                            Qt::TopEdge | Qt::RightEdge,
                                            Qt::BottomEdge,
                                            Qt::BottomEdge | Qt::LeftEdge,
                                            Qt::BottomEdge | Qt::RightEdge};
    for (std::size_t i = 0; i < edges.size(); ++i) {
        fGrips[i] = new TResizeGrip(this, edges[i]);
    }
}

void TFramelessWindow::BuildTitleBar(QVBoxLayout* layout) {
    fTitleBar = new TDragBar(this, "ImageMainTop");
    fTitleBar->setFixedHeight(TitleBarHeight);
    auto* row = new QHBoxLayout(fTitleBar);
    row->setContentsMargins(16, 0, 0, 0);
    row->setSpacing(8);

    auto* title = new QLabel(QStringLiteral("Quillmere"), fTitleBar);
    title->setProperty("role", QStringLiteral("title"));
    row->addWidget(title);
    row->addStretch();

    // A container between the stretch and the frame buttons, with 8 pixels before the buttons.
    fTitleTools = new QWidget(fTitleBar);
    auto* tools = new QHBoxLayout(fTitleTools);
    tools->setContentsMargins(0, 0, 8, 0);
    row->addWidget(fTitleTools);

    auto* minimize = new TFrameButton(TFrameButton::Minimize, "ButtonMinimize",
                                      QStringLiteral("Minimieren"), fTitleBar);
    auto* maximize = new TFrameButton(TFrameButton::Maximize, "ButtonMaximize",
                                      QStringLiteral("Maximieren"), fTitleBar);
    auto* close = new TFrameButton(TFrameButton::Close, "ButtonClose", QStringLiteral("Schließen"),
                                   fTitleBar);
    connect(minimize, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(maximize, &QToolButton::clicked, this, &TFramelessWindow::ToggleMaximized);
    // Close emits CloseRequested instead of closing; the window does not close itself here.
    connect(close, &QToolButton::clicked, this, &TFramelessWindow::CloseRequested);
    row->addWidget(minimize);
    row->addWidget(maximize);
    row->addWidget(close);
    layout->addWidget(fTitleBar);
}

QRect TFramelessWindow::WorkArea() const {
    // The screen under the window's centre, else the window's own screen, else the primary screen;
    // availableGeometry leaves out task bars. The fixed rect is used only when no screen is found.
    QScreen* nearest = QGuiApplication::screenAt(geometry().center());
    if (nearest == nullptr) {
        nearest = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    }
    return nearest != nullptr ? nearest->availableGeometry() : QRect(0, 0, 1920, 1080);
}

void TFramelessWindow::ToggleMaximized() {
    setGeometry(fGeometry.ToggleMaximized(geometry(), WorkArea()));
}

bool TFramelessWindow::StartMove() {
    // False when the window has no native handle yet, or when the platform refuses.
    return windowHandle() != nullptr && windowHandle()->startSystemMove();
}

bool TFramelessWindow::StartResize(Qt::Edges edges) {
    fGeometry.ResizeStarted();
    return windowHandle() != nullptr && windowHandle()->startSystemResize(edges);
}

void TFramelessWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceGrips();
}

void TFramelessWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // fSnapping keeps the move below from being snapped again through its own move event; a hidden
    // window is not snapped.
    if (fSnapping || !isVisible()) {
        return;
    }
    const QPoint snapped = SnapToEdges(geometry(), WorkArea());
    // Moves only when the snapped corner differs, so a window already in place causes no further
    // move.
    if (snapped != geometry().topLeft()) {
        fSnapping = true;
        move(snapped);
        fSnapping = false;
    }
}

void TFramelessWindow::PlaceGrips() {
    const int w = width();
    const int h = height();
    const int g = GripWidth;
    // E.g. the left grip sits at x 0, y g, and is g wide and h - 2g tall; the top-left grip is g
    // by g at 0, 0. Side grips leave the corners to the corner grips.
    for (TResizeGrip* grip : fGrips) {
        const Qt::Edges e = grip->Edges();
        const int x = (e & Qt::LeftEdge) ? 0 : (e & Qt::RightEdge) ? w - g : g;
        const int y = (e & Qt::TopEdge) ? 0 : (e & Qt::BottomEdge) ? h - g : g;
        const int gw = (e & (Qt::LeftEdge | Qt::RightEdge)) ? g : w - 2 * g;
        const int gh = (e & (Qt::TopEdge | Qt::BottomEdge)) ? g : h - 2 * g;
        grip->setGeometry(x, y, gw, gh);
        // Raised above the layout's children, which would otherwise take the presses near the
        // edges.
        grip->raise();
    }
}

}  // namespace quillmere::shell
