#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/metafile/device_context.h"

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

/// The characters of a text record in the selected font's character set: `count` UTF-16 units
/// when `wide`, `count` 8-bit codes otherwise.
std::u32string DecodeRecordText(const TQmDeviceContext& dc, const std::uint8_t* chars,
                                std::size_t count, bool wide);

/// Draws the text with the selected font, text colour, alignment and background mode, through
/// cairo's own text rendering (fontconfig picks the closest installed face).
void DrawTextOut(TQmDeviceContext& dc, const TQmTextOut& text);

}  // namespace quillmere::metafile
