#pragma once

#include "image/bitmap.h"

namespace quillmere {

/// Nearest pixel by truncation: target column x takes source column
/// min(trunc(x x srcW / dstW), srcW - 1), rows likewise. Every format, `target` allocated in the
/// source's format; pixels are copied unchanged.
void QmNearestResample(const TQmBitmap& source, TQmBitmap& target);

/// Whether QmInterpolateResample handles the format.
bool QmCanInterpolate(TQmPixelFormat format);

/// Bilinear or bicubic (Catmull-Rom) interpolation between pixel centres, for qm8g, qm16g,
/// qm24RGB, qm32RGB and qm48RGB; `target` allocated in the source's format.
void QmInterpolateResample(const TQmBitmap& source, TQmBitmap& target, bool bicubic);

/// The projection of grey or colour images: each target sample is the darkest (blackWins) or
/// lightest sample among the source pixels that map onto it. qm8g, qm16g, qm24RGB.
void QmProjectResample(const TQmBitmap& source, TQmBitmap& target, bool blackWins);

}  // namespace quillmere
