/*
 * Computes window rectangles without touching any widget; the caller applies each returned
 * rectangle or point. InitialBounds checks the stored values and CentredDesignedBounds is the
 * fallback. SnapToEdges adjusts a moved window one axis at a time. TWindowGeometry keeps its own
 * maximised flag and the bounds to restore. DetectMaximizedAtStart is meant for start-up, before
 * the first ToggleMaximized, so a window stored at work-area size already has restore bounds.
 */
#include "shell/widgets/window_geometry.h"

#include <cstdlib>

namespace quillmere::shell {

QRect CentredDesignedBounds(const QRect& workArea) {
    // Integer halving: a work area at 0,0 of 1920 x 1040 gives left 480 and top 160. A work area
    // smaller than the designed size gives an origin before the area's own.
    return QRect(workArea.left() + workArea.width() / 2 - DesignedWidth / 2,
                 workArea.top() + workArea.height() / 2 - DesignedHeight / 2, DesignedWidth,
                 DesignedHeight);
}

QRect InitialBounds(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                    std::optional<int> height, const QRect& workArea) {
    // Exactly 960 x 720 is accepted. The stored position is not checked against the work area.
    if (!left || !top || !width || !height || *width < DesignedWidth || *height < DesignedHeight) {
        return CentredDesignedBounds(workArea);
    }
    return QRect(*left, *top, *width, *height);
}

namespace {

/// The position of one edge pair along an axis after snapping.
int SnapAxis(int low, int size, int areaLow, int areaSize) {
    // The low edge is tested first and wins when both edges are within reach. In a 1920-wide area,
    // a window 800 wide at left 3 lands at 0, and one at left 1118 (right edge 1918) lands at
    // 1120. The distance limit is inclusive.
    if (std::abs(low - areaLow) <= SnapDistance) {
        return areaLow;
    }
    const int high = low + size;
    const int areaHigh = areaLow + areaSize;
    if (std::abs(high - areaHigh) <= SnapDistance) {
        return areaHigh - size;
    }
    return low;
}

}  // namespace

QPoint SnapToEdges(const QRect& bounds, const QRect& workArea) {
    return QPoint(SnapAxis(bounds.left(), bounds.width(), workArea.left(), workArea.width()),
                  SnapAxis(bounds.top(), bounds.height(), workArea.top(), workArea.height()));
}

void TWindowGeometry::DetectMaximizedAtStart(const QRect& bounds, const QRect& workArea) {
    // Only the size is compared, not the position.
    fMaximized = bounds.size() == workArea.size();
    if (fMaximized) {
        fRestoreBounds = CentredDesignedBounds(workArea);
    }
}

QRect TWindowGeometry::ToggleMaximized(const QRect& current, const QRect& workArea) {
    // Restoring ignores workArea. After ResizeStarted, the next toggle maximises again and saves
    // the current bounds.
    if (fMaximized) {
        fMaximized = false;
        return fRestoreBounds;
    }
    fRestoreBounds = current;
    fMaximized = true;
    return workArea;
}

}  // namespace quillmere::shell
