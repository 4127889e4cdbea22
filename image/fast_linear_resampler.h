#pragma once

#include "image/bitmap.h"

namespace quillmere {

/// The fast linear resampler: linear interpolation where a direction is enlarged and an
/// average of a box of source pixels where it is reduced (or kept), one pass each way with
/// index tables and no kernel. `source` and the allocated `target` are both qm24RGB, both qm8g
/// or both qm16g. Runs on the calling thread.
void QmFastLinearResample(const TQmBitmap& source, TQmBitmap& target);

}  // namespace quillmere
