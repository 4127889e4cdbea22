#pragma once

#include "image/bitmap.h"

namespace quillmere {

/// Turns that move pixels exactly, without arithmetic.
enum TQmTurn {
    qmTurnCounterClockwise,  // output (x', y') = source (W - 1 - y', x')
    qmTurnClockwise,         // output (x', y') = source (y', H - 1 - x')
    qmTurnHalf               // output (x', y') = source (W - 1 - x', H - 1 - y')
};

/// Makes `target` the turned copy of `source`, in any pixel format (1-bit rows included), with
/// the source's palette. The alpha channel is not touched. An empty source gives an empty target.
void QmTurnExactly(const TQmBitmap& source, TQmBitmap& target, TQmTurn turn);

}  // namespace quillmere
