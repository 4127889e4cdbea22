// Quarter and half turns. A quarter turn reads the source down its columns, so the copy runs in
// square tiles that stay in the cache instead of touching a new cache line for every pixel.
#include "image/exact_turns.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "image/canvas.h"

namespace quillmere {

namespace {

// Tile edge in output pixels; min cuts the last tile of each row and column to the image edge.
constexpr std::int32_t TileSize = 64;

struct TSourcePoint {
    std::int32_t x;
    std::int32_t y;
};

// Maps an output pixel to the source pixel it takes. With a source 4 wide and 3 high, a
// counter-clockwise turn gives output (0,0) from source (3,0), the top-right corner. A clockwise
// turn gives it from (0,2), the bottom-left corner. Every other turn value is treated as a half
// turn.
TSourcePoint SourceOf(TQmTurn turn, std::int32_t x, std::int32_t y, std::int32_t width,
                      std::int32_t height) {
    switch (turn) {
        case qmTurnCounterClockwise:
            return {width - 1 - y, x};
        case qmTurnClockwise:
            return {y, height - 1 - x};
        default:
            return {width - 1 - x, height - 1 - y};
    }
}

// Row addresses are gathered once, so the per-pixel copy indexes a vector instead of calling
// RowPointer.
std::vector<std::uint8_t*> RowTable(const TQmBitmap& image) {
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(image.Height()));
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        rows[static_cast<std::size_t>(y)] = image.RowPointer(y);
    }
    return rows;
}

/// Calls copy(x', y', x, y) for every output pixel, tile by tile.
template <typename TCopy>
void ForEachTiled(const TQmBitmap& source, const TQmBitmap& target, TQmTurn turn, TCopy copy) {
    // Tiles cover the target; within a tile, rows are copied top to bottom and pixels left to
    // right.
    for (std::int32_t top = 0; top < target.Height(); top += TileSize) {
        const std::int32_t bottom = std::min(top + TileSize, target.Height());
        for (std::int32_t left = 0; left < target.Width(); left += TileSize) {
            const std::int32_t right = std::min(left + TileSize, target.Width());
            for (std::int32_t y = top; y < bottom; ++y) {
                for (std::int32_t x = left; x < right; ++x) {
                    const TSourcePoint p = SourceOf(turn, x, y, source.Width(), source.Height());
                    copy(x, y, p.x, p.y);
                }
            }
        }
    }
}

// Bytes is the pixel size, so each memcpy moves exactly one pixel.
template <std::size_t Bytes>
void TurnPixels(const TQmBitmap& source, TQmBitmap& target, TQmTurn turn) {
    const auto in = RowTable(source);
    const auto out = RowTable(target);
    ForEachTiled(source, target, turn,
                 [&in, &out](std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy) {
                     std::memcpy(
                         out[static_cast<std::size_t>(y)] + static_cast<std::size_t>(x) * Bytes,
                         in[static_cast<std::size_t>(sy)] + static_cast<std::size_t>(sx) * Bytes,
                         Bytes);
                 });
}

void TurnBits(const TQmBitmap& source, TQmBitmap& target, TQmTurn turn) {
    const auto in = RowTable(source);
    const auto out = RowTable(target);
    // Rows are cleared first because the copy below only sets bits, never clears them. This also
    // zeroes any padding bits at the end of a row.
    for (std::uint8_t* row : out) {
        std::memset(row, 0, static_cast<std::size_t>(target.RowLen()));
    }
    ForEachTiled(source, target, turn,
                 [&in, &out](std::int32_t x, std::int32_t y, std::int32_t sx, std::int32_t sy) {
                     const std::uint8_t* from = in[static_cast<std::size_t>(sy)];
                     // The most significant bit is the leftmost pixel: sx 10 reads byte 1 with
                     // mask 0x80 >> 2 = 0x20.
                     if ((from[sx >> 3] & (0x80u >> (sx & 7))) != 0) {
                         std::uint8_t& to = out[static_cast<std::size_t>(y)][x >> 3];
                         to = static_cast<std::uint8_t>(to | (0x80u >> (x & 7)));
                     }
                 });
}

}  // namespace

void QmTurnExactly(const TQmBitmap& source, TQmBitmap& target, TQmTurn turn) {
    // Quarter turns swap width and height; a half turn keeps them.
    const bool swaps = turn != qmTurnHalf;
    // Storage settings are copied before Allocate, so the target's buffer is created in the same
    // way as the source's.
    QmMatchStorageSettings(source, target);
    if (source.IsEmpty() ||
        !target.Allocate(swaps ? source.Height() : source.Width(),
                         swaps ? source.Width() : source.Height(), source.PixelFormat())) {
        // An empty source or a failed allocation leaves an empty target, and no error is raised.
        target.FreeImage(true);
        return;
    }
    // The palette is copied because the pixel indexes are moved unchanged.
    source.CopyPaletteTo(target);
    switch (source.BitCount()) {
        case 1:
            TurnBits(source, target, turn);
            break;
        case 8:
            TurnPixels<1>(source, target, turn);
            break;
        case 16:
            TurnPixels<2>(source, target, turn);
            break;
        case 24:
            TurnPixels<3>(source, target, turn);
            break;
        case 32:
            TurnPixels<4>(source, target, turn);
            break;
        case 48:
            TurnPixels<6>(source, target, turn);
            break;
        default:
            break;
    }
}

void TQmBitmap::Turn(TQmTurn turn) {
    if (IsEmpty()) {
        return;
    }
    // The turned copy is built in a separate bitmap because QmTurnExactly needs the source intact
    // while it reads.
    TQmBitmap turned;
    QmMatchStorageSettings(*this, turned);
    QmTurnExactly(*this, turned, turn);
    // QmTurnExactly leaves the alpha channel alone, so it is turned here in the same direction and
    // attached to the copy.
    if (fAlphaChannel && !fAlphaChannel->IsEmpty()) {
        auto alpha = std::make_unique<TQmBitmap>();
        QmMatchStorageSettings(*fAlphaChannel, *alpha);
        QmTurnExactly(*fAlphaChannel, *alpha, turn);
        turned.ReplaceAlphaChannel(std::move(alpha));
    }
    // Changed is called only after the turned pixels have replaced the old ones.
    AdoptImage(turned);
    Changed();
}

}  // namespace quillmere
