#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/metafile/device_context.h"

namespace quillmere::metafile {

/// One text output record: where the text goes, what it says and how it is laid out.
struct TQmTextOut {
    TQmPointD fReference;  // logical units
    std::u32string fText;
    std::vector<double> fDx;     // logical advance of each character; empty: the font's own
    std::uint32_t fOptions = 0;  // EtoOpaque, EtoClipped
    bool fHasRect = false;
    TQmBox fRect;  // logical units: the opaque or clipping rectangle
};

/// Draws the text with the selected font, text colour, alignment and background mode, through
/// cairo's own text rendering (fontconfig picks the closest installed face).
void DrawTextOut(TQmDeviceContext& dc, const TQmTextOut& text);

}  // namespace quillmere::metafile
