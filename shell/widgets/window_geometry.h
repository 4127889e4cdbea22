#pragma once

#include <QPoint>
#include <QRect>
#include <optional>

namespace quillmere::shell {

/// The window's designed client size, which is also its minimum size.
inline constexpr int DesignedWidth = 960;
inline constexpr int DesignedHeight = 720;
/// A window edge closer than this to a work-area edge is pulled onto it.
inline constexpr int SnapDistance = 5;

/// The designed size centred in a work area.
QRect CentredDesignedBounds(const QRect& workArea);

/// The bounds of the first show: the stored place and size where all four are stored and the
/// size is not below the minimum, else the designed size centred in the work area.
QRect InitialBounds(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                    std::optional<int> height, const QRect& workArea);

/// Where a window moved to `bounds` lands once each of its edges within SnapDistance of the
/// matching work-area edge has been pulled onto it.
QPoint SnapToEdges(const QRect& bounds, const QRect& workArea);

/// The program's own maximised state. The system's maximised state is never used: maximising
/// sets the bounds to the work area of the monitor nearest the window and remembers the bounds
/// to return to.
class TWindowGeometry {
  public:
    bool Maximized() const { return fMaximized; }
    QRect RestoreBounds() const { return fRestoreBounds; }

    /// At start-up: a window exactly as large as the work area counts as maximised, and its
    /// restore bounds become the designed size centred in that work area.
    void DetectMaximizedAtStart(const QRect& bounds, const QRect& workArea);
    /// The maximise button: the bounds the window takes next.
    QRect ToggleMaximized(const QRect& current, const QRect& workArea);
    /// A resize grip was used: the window is no longer maximised.
    void ResizeStarted() { fMaximized = false; }

  private:
    bool fMaximized = false;
    QRect fRestoreBounds;
};

}  // namespace quillmere::shell
