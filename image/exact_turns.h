#pragma once

#include "image/bitmap.h"

namespace quillmere {

/// Makes `target` the turned copy of `source`, in any pixel format (1-bit rows included), with
/// the source's palette. The alpha channel is not touched. An empty source gives an empty target.
void QmTurnExactly(const TQmBitmap& source, TQmBitmap& target, TQmTurn turn);

}  // namespace quillmere
