#pragma once

#include "image/bitmap.h"

namespace quillmere {

/// Rotation by quarter turns and three shears, for qm24RGB or a qm8g alpha channel: whole
/// quarter turns move pixels exactly, the remaining angle (within +-45 degrees, in thousandths)
/// is applied by shearing horizontally by tan(a/2), vertically by sin a and horizontally again,
/// each shifted pixel blended with its neighbour in 12-bit fixed point. The result is cut to
/// round(|cos W| + |sin H|) by round(|sin W| + |cos H|), centred.
void QmRotateByShears(const TQmBitmap& source, TQmBitmap& target, double angle, TColor background,
                      const TQmProgressEvent& progress);

}  // namespace quillmere
