#pragma once

#include "image/bitmap.h"

namespace quillmere {

/// Writes an image through `write` in a form without transparency, for formats that have none:
/// an image with an alpha channel is merged onto white first. The merge happens in a copy, so
/// the caller's image keeps its alpha channel whatever the write does.
template <typename TImage, typename TWrite>
void WriteMergedOntoWhite(TImage& bitmap, TWrite&& write) {
    if (!bitmap.HasAlphaChannel()) {
        write(bitmap);
        return;
    }
    constexpr TColor White = 0xFFFFFF;
    TQmBitmap merged;
    merged.AssignEx(bitmap, false);
    merged.RemoveAlphaChannel(true, White);
    write(merged);
}

}  // namespace quillmere
