// Canvas operations of TQmBitmap: resizing the canvas around the content, mirroring, moving a
// region, and replacing an image's pixels by a newly built canvas.
#include "image/canvas.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace quillmere {

namespace {

// Pixel 0 is the high bit of byte 0: x >> 3 picks the byte and 0x80 >> (x & 7) the bit, so x = 10
// tests bit 0x20 of byte 1.
bool BitAt(const std::uint8_t* row, std::int32_t x) {
    return (row[x >> 3] & (0x80u >> (x & 7))) != 0;
}

void SetBit(std::uint8_t* row, std::int32_t x, bool set) {
    const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
    row[x >> 3] = static_cast<std::uint8_t>(set ? row[x >> 3] | mask : row[x >> 3] & ~mask);
}

// Swaps nibbles, then bit pairs, then single bits; 0x01 becomes 0x10, then 0x40, then 0x80.
std::uint8_t ReverseBits(std::uint8_t b) {
    b = static_cast<std::uint8_t>((b & 0xF0u) >> 4 | (b & 0x0Fu) << 4);
    b = static_cast<std::uint8_t>((b & 0xCCu) >> 2 | (b & 0x33u) << 2);
    return static_cast<std::uint8_t>((b & 0xAAu) >> 1 | (b & 0x55u) << 1);
}

/// Mirrors one 1-bit row: bytes in reverse order, bits reversed in each byte, and the row
/// shifted left so that the former last pixel lands in the first bit.
void FlipBitRow(std::uint8_t* row, std::int32_t width) {
    const std::int32_t bytes = (width + 7) / 8;
    std::reverse(row, row + bytes);
    std::transform(row, row + bytes, row, ReverseBits);
    // With width 10 there are 2 bytes and shift 6: after reversing, the 6 padding bits lead the
    // row, and shifting left by 6 brings former pixel 9 to bit 0.
    const int shift = (8 - width % 8) % 8;
    if (shift == 0) {
        return;
    }
    for (std::int32_t i = 0; i < bytes; ++i) {
        // Bits from the next byte fill the low end; past the last byte, zeros fill the padding.
        const unsigned next = i + 1 < bytes ? row[i + 1] : 0u;
        row[i] = static_cast<std::uint8_t>((row[i] << shift) | (next >> (8 - shift)));
    }
}

template <std::size_t Bytes>
void ReversePixels(std::uint8_t* row, std::int32_t width) {
    // Wrapping Bytes bytes as one element makes std::reverse move whole pixels and keep the byte
    // order inside each.
    struct TPixel {
        std::uint8_t fBytes[Bytes];
    };
    auto* pixels = reinterpret_cast<TPixel*>(row);
    std::reverse(pixels, pixels + width);
}

void FlipRowHorizontally(std::uint8_t* row, std::int32_t width, std::int32_t bitCount) {
    switch (bitCount) {
        case 1:
            FlipBitRow(row, width);
            break;
        case 8:
            ReversePixels<1>(row, width);
            break;
        case 16:
            ReversePixels<2>(row, width);
            break;
        case 24:
            ReversePixels<3>(row, width);
            break;
        case 32:
            ReversePixels<4>(row, width);
            break;
        case 48:
            ReversePixels<6>(row, width);
            break;
        default:
            break;
    }
}

void FlipPixels(TQmBitmap& image, TFlipDir dir) {
    if (dir == fdHorizontal) {
        for (std::int32_t y = 0; y < image.Height(); ++y) {
            FlipRowHorizontally(image.RowPointer(y), image.Width(), image.BitCount());
        }
        return;
    }
    const auto rowLen = static_cast<std::size_t>(image.RowLen());
    std::vector<std::uint8_t> spare(rowLen);
    // Swaps rows from the outside in; with an odd height the middle row stays put.
    for (std::int32_t top = 0, bottom = image.Height() - 1; top < bottom; ++top, --bottom) {
        std::memcpy(spare.data(), image.RowPointer(top), rowLen);
        std::memcpy(image.RowPointer(top), image.RowPointer(bottom), rowLen);
        std::memcpy(image.RowPointer(bottom), spare.data(), rowLen);
    }
}

/// Offset of the old content in the new canvas along one axis.
std::int32_t PlacementOffset(std::int32_t oldSize, std::int32_t newSize, int align) {
    // 1 centres the content and 2 puts it against the far edge; a negative offset crops, e.g. old
    // 10, new 5, centred gives -5 / 2 = -2.
    switch (align) {
        case 1:
            return (newSize - oldSize) / 2;  // truncates toward zero either way
        case 2:
            return newSize - oldSize;
        default:
            return 0;
    }
}

/// A canvas of the new size in `image`'s format, the old content at (dx, dy), background
/// elsewhere.
void BuildCanvas(const TQmBitmap& image, TQmBitmap& canvas, std::int32_t newWidth,
                 std::int32_t newHeight, std::int32_t dx, std::int32_t dy, double background) {
    // Settings first, because the canvas is allocated with them and later replaces image.
    QmMatchStorageSettings(image, canvas);
    if (!canvas.Allocate(newWidth, newHeight, image.PixelFormat())) {
        // On failure the canvas stays unallocated; Resize detects that through IsEmpty.
        return;
    }
    image.CopyPaletteTo(canvas);
    // These bound, with exclusive ends, the part of the canvas the old content covers: a 10 x 10
    // image centred on 6 x 6 has dx = -2, so left 0, right 6, and copying starts at old column 2.
    const std::int32_t left = std::max(dx, 0);
    const std::int32_t top = std::max(dy, 0);
    const std::int32_t right = std::min(dx + image.Width(), newWidth);
    const std::int32_t bottom = std::min(dy + image.Height(), newHeight);
    // The old content lies wholly outside the canvas, so everything is background.
    if (left >= right || top >= bottom) {
        canvas.Fill(background);
        return;
    }
    // Four bands with inclusive corners cover the rest: above, below, then left and right of the
    // copied block.
    canvas.FillRect(0, 0, newWidth - 1, top - 1, background);
    canvas.FillRect(0, bottom, newWidth - 1, newHeight - 1, background);
    canvas.FillRect(0, top, left - 1, bottom - 1, background);
    canvas.FillRect(right, top, newWidth - 1, bottom - 1, background);
    QmCopyPixelBlock(image, left - dx, top - dy, canvas, left, top, right - left, bottom - top);
    canvas.SetFull(false);
}

}  // namespace

void QmMatchStorageSettings(const TQmBitmap& model, TQmBitmap& image) {
    image.SetBitAlignment(model.BitAlignment());
    image.SetMinFileSize(model.MinFileSize());
    image.SetOrigin(model.Origin());
}

void QmCopyPixelBlock(const TQmBitmap& source, std::int32_t srcX, std::int32_t srcY,
                      TQmBitmap& target, std::int32_t dstX, std::int32_t dstY, std::int32_t w,
                      std::int32_t h) {
    const std::int32_t bitCount = source.BitCount();
    // Whole-byte pixels, or 1-bit blocks whose start points and width fall on byte boundaries,
    // copy a byte range per row; e.g. 1-bit srcX 8, dstX 16, w 24 moves 3 bytes from byte 1 to
    // byte 2. Other 1-bit blocks go one bit at a time.
    const bool byteAligned = bitCount % 8 == 0 || (srcX % 8 == 0 && dstX % 8 == 0 && w % 8 == 0);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* in = source.RowPointer(srcY + y);
        std::uint8_t* out = target.RowPointer(dstY + y);
        if (byteAligned) {
            const std::int64_t bits = std::int64_t{w} * bitCount;
            // memmove tolerates overlap when source and target are the same image.
            std::memmove(out + std::int64_t{dstX} * bitCount / 8,
                         in + std::int64_t{srcX} * bitCount / 8,
                         static_cast<std::size_t>(bits / 8));
        } else {
            for (std::int32_t x = 0; x < w; ++x) {
                SetBit(out, dstX + x, BitAt(in, srcX + x));
            }
        }
    }
}

void TQmBitmap::AdoptImage(TQmBitmap& replacement) {
    // The replacement takes this image's callbacks, flags, profile and dither setting, then
    // SwitchTo makes it this image's content, so those values carry over; a qm8p replacement keeps
    // its own used-palette count.
    replacement.fOnChanged = fOnChanged;
    replacement.fOnProgress = fOnProgress;
    replacement.fModified = fModified;
    replacement.fColorProfile = fColorProfile;
    replacement.fIsAlpha = fIsAlpha;
    replacement.fDefaultDitherMethod = fDefaultDitherMethod;
    if (replacement.fPixelFormat != qm8p) {
        replacement.fPaletteUsed = fPaletteUsed;
    }
    replacement.SwitchTo(*this);
}

// --- Resize ----------------------------------------------------------------------------------

void TQmBitmap::Resize(std::int32_t newWidth, std::int32_t newHeight, double backgroundValue,
                       std::int32_t fillAlpha, TQmHAlign horizAlign, TQmVAlign vertAlign) {
    // Same size returns at once, without calling Changed.
    if (newWidth == fWidth && newHeight == fHeight) {
        return;
    }
    // A zero or negative size, or an image with no format, leaves an empty image.
    if (newWidth <= 0 || newHeight <= 0 || fPixelFormat == qmnull) {
        Clear();
        return;
    }
    const std::int32_t dx = PlacementOffset(fWidth, newWidth, horizAlign);
    const std::int32_t dy = PlacementOffset(fHeight, newHeight, vertAlign);
    TQmBitmap canvas;
    BuildCanvas(*this, canvas, newWidth, newHeight, dx, dy, backgroundValue);
    // The alpha channel gets the same placement, filled with fillAlpha, so it stays aligned with
    // the pixels; if the canvas failed to allocate, it gets an empty alpha image instead.
    if (fAlphaChannel && !canvas.IsEmpty()) {
        auto alpha = std::make_unique<TQmBitmap>();
        BuildCanvas(*fAlphaChannel, *alpha, newWidth, newHeight, dx, dy, fillAlpha);
        canvas.ReplaceAlphaChannel(std::move(alpha));
    } else if (fAlphaChannel) {
        canvas.ReplaceAlphaChannel(std::make_unique<TQmBitmap>());
    }
    AdoptImage(canvas);
    Changed();
}

void TQmBitmap::Resize(std::int32_t addLeft, std::int32_t addTop, std::int32_t addRight,
                       std::int32_t addBottom, double backgroundValue, std::int32_t fillAlpha) {
    // When each axis keeps at least one column and row, two passes run: left/top with content
    // anchored right/bottom, then right/bottom anchored left/top. A 100-wide image with addLeft 10
    // and addRight -20 becomes 110 wide with content at x 10, then 90 wide by cropping the right.
    if (-addLeft < fWidth && -addTop < fHeight) {
        if (addLeft != 0 || addTop != 0) {
            Resize(fWidth + addLeft, fHeight + addTop, backgroundValue, fillAlpha, qmhRight,
                   qmvBottom);
        }
        if (addRight != 0 || addBottom != 0) {
            Resize(fWidth + addRight, fHeight + addBottom, backgroundValue, fillAlpha, qmhLeft,
                   qmvTop);
        }
        return;
    }
    // Otherwise the content is dropped; the 64-bit sums keep the total from overflowing before the
    // range check.
    const std::int64_t width = std::int64_t{fWidth} + addLeft + addRight;
    const std::int64_t height = std::int64_t{fHeight} + addTop + addBottom;
    Clear();
    if (width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX) {
        Resize(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), backgroundValue,
               fillAlpha, qmhLeft, qmvTop);
    }
}

// --- Flip and MoveRegion ---------------------------------------------------------------------

void TQmBitmap::Flip(TFlipDir dir) {
    if (dir == fdNone) {
        return;
    }
    if (!IsEmpty()) {
        FlipPixels(*this, dir);
    }
    // Alpha is flipped the same way so it stays aligned with the pixels.
    if (fAlphaChannel && !fAlphaChannel->IsEmpty()) {
        FlipPixels(*fAlphaChannel, dir);
    }
    Changed();
}

void TQmBitmap::MoveRegion(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                           std::int32_t dstX, std::int32_t dstY, double backgroundValue,
                           bool fillSource) {
    if (IsEmpty()) {
        return;
    }
    // Clip the source rectangle to the image, then the destination to the image, keeping the
    // offset between the two.
    const std::int64_t shiftX = std::int64_t{dstX} - x1;
    const std::int64_t shiftY = std::int64_t{dstY} - y1;
    // Besides clipping to the image, left skips source columns whose destination would fall left
    // of 0 and right skips those landing past the last column: in a 100-wide image, x1 90, x2 99,
    // dstX 95 give shift 5 and right min(99, 99, 94) = 94, so five columns move.
    const std::int64_t left = std::max<std::int64_t>({x1, 0, -shiftX});
    const std::int64_t top = std::max<std::int64_t>({y1, 0, -shiftY});
    const std::int64_t right = std::min<std::int64_t>({x2, fWidth - 1, fWidth - 1 - shiftX});
    const std::int64_t bottom = std::min<std::int64_t>({y2, fHeight - 1, fHeight - 1 - shiftY});
    // The block is copied out before the source is filled, so clearing the source cannot wipe
    // pixels the destination still needs when the two overlap.
    TQmBitmap block;
    const bool moves = left <= right && top <= bottom;
    if (moves) {
        block.Allocate(static_cast<std::int32_t>(right - left + 1),
                       static_cast<std::int32_t>(bottom - top + 1), fPixelFormat);
        QmCopyPixelBlock(*this, static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                         block, 0, 0, block.Width(), block.Height());
    }
    if (fillSource) {
        FillRect(x1, y1, x2, y2, backgroundValue);
    }
    // If allocation failed, block is empty and nothing is pasted.
    if (moves && !block.IsEmpty()) {
        QmCopyPixelBlock(block, 0, 0, *this, static_cast<std::int32_t>(left + shiftX),
                         static_cast<std::int32_t>(top + shiftY), block.Width(), block.Height());
    }
    Changed();
}

}  // namespace quillmere
