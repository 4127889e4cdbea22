/*
 * Copies a decoder's interleaved 8-bit rows into the program's 24-bit bitmap, moving alpha into
 * the bitmap's alpha channel when asked, and reports progress as it goes.
 */
#include "io/decoders/decoded_image.h"

#include <cmath>

namespace quillmere {

namespace {

/// Rows between two progress reports: every row of small images, else about a hundredth.
std::int32_t ProgressStep(std::int32_t height) {
    // Example: height 250 gives lround(2.5) = 3, so rows 0, 3, 6 and so on report; heights up to
    // 100 report every row.
    return height < 101 ? 1 : static_cast<std::int32_t>(std::lround(height / 100.0));
}

}  // namespace

bool StoreDecodedRows(const std::uint8_t* pixels, std::int64_t stride, std::int32_t width,
                      std::int32_t height, TQmSourceLayout layout, bool withAlpha,
                      const TQmDecodeProgress& progress, TQmBitmap& out) {
    if (!out.Allocate(width, height, qm24RGB)) {
        return false;
    }
    out.RemoveAlphaChannel(false, 0);
    const bool hasAlpha = layout == TQmSourceLayout::RGBA || layout == TQmSourceLayout::BGRA;
    TQmBitmap* alpha = withAlpha && hasAlpha ? &out.AlphaChannel() : nullptr;
    const int channels = hasAlpha ? 4 : 3;
    // The bitmap stores blue first, so RGB and RGBA sources have bytes 0 and 2 exchanged, while
    // BGR sources copy straight.
    const bool swap = layout == TQmSourceLayout::RGB || layout == TQmSourceLayout::RGBA;
    const std::int32_t step = ProgressStep(height);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* src = pixels + stride * y;
        std::uint8_t* dst = out.RowPointer(y);
        std::uint8_t* alphaRow = alpha != nullptr ? alpha->RowPointer(y) : nullptr;
        for (std::int32_t x = 0; x < width; ++x, src += channels, dst += 3) {
            dst[0] = swap ? src[2] : src[0];
            dst[1] = src[1];
            dst[2] = swap ? src[0] : src[2];
            if (alphaRow != nullptr) {
                alphaRow[x] = src[3];
            }
        }
        // The percent is computed in 64 bits so y times 100 cannot overflow; a false answer stops
        // the copy with out only partly filled.
        if (progress && y % step == 0 &&
            !progress(static_cast<int>(std::int64_t{y} * 100 / height))) {
            return false;
        }
    }
    if (alpha != nullptr) {
        alpha->SyncFull();
    }
    return true;
}

}  // namespace quillmere
