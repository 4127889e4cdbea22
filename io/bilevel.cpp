/*
 * Makes the 1-bit qm1g image used for bilevel output and finds the nearest palette entry to a
 * colour. A qm1g source is copied as it is. Any other source is brought to qm24RGB in a copy and
 * scanned for exactly two colours. When two are found, each pixel's bit is set where it matches
 * the lighter colour; every other image goes to ReduceToOneBit.
 */
#include "io/bilevel.h"

#include <cstdlib>
#include <limits>

#include "image/one_bit_reduction.h"

namespace quillmere {

namespace {

/// The two colours of a qm24RGB image in the order met, or false when it has more or fewer.
bool FindTwoColours(const TQmBitmap& image, TRGB& first, TRGB& second) {
    // Counts the distinct colours seen so far, from 0 to 2. A third colour returns false at once.
    // An image of a single colour also ends with false, so it takes the ReduceToOneBit path.
    int found = 0;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const auto* row = reinterpret_cast<const TRGB*>(image.RowPointer(y));
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            const TRGB& pixel = row[x];
            if (found == 0) {
                first = pixel;
                found = 1;
            } else if (!(pixel == first) && (found == 1 || !(pixel == second))) {
                if (found == 2) {
                    return false;
                }
                second = pixel;
                found = 2;
            }
        }
    }
    return found == 2;
}

void SetBit(std::uint8_t* row, std::int32_t x, bool on) {
    // The leftmost pixel is the high bit. Example: x = 10 sets byte 1 with mask 0x80 >> 2 = 0x20.
    const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
    if (on) {
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | mask);
    } else {
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] & ~mask);
    }
}

void TwoColoursToBits(const TQmBitmap& image, TRGB white, TQmBitmap& target) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const auto* row = reinterpret_cast<const TRGB*>(image.RowPointer(y));
        std::uint8_t* out = target.RowPointer(y);
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            // Bit 1 marks the white colour and bit 0 the other one.
            SetBit(out, x, row[x] == white);
        }
    }
}

}  // namespace

bool MakeBilevelImage(const TQmBitmap& source, TQmBitmap& target) {
    if (source.PixelFormat() == qm1g) {
        target.AssignImage(source);
        // A copy that kept qm1g is success, and so is an empty source, which has nothing to copy.
        return target.PixelFormat() == qm1g || source.IsEmpty();
    }
    TQmBitmap colour;
    const TQmBitmap* image = &source;
    if (source.PixelFormat() != qm24RGB) {
        colour.AssignImage(source);
        colour.SetPixelFormat(qm24RGB);
        image = &colour;
    }
    // The target takes the source's dimensions; a failed allocation returns false before any scan.
    if (!target.Allocate(source.Width(), source.Height(), qm1g)) {
        return false;
    }
    TRGB first;
    TRGB second;
    if (FindTwoColours(*image, first, second)) {
        // The first colour met is black unless the other one is darker.
        TwoColoursToBits(*image, Grey8Of(second) < Grey8Of(first) ? first : second, target);
    } else {
        ReduceToOneBit(*image, target);
    }
    return true;
}

std::int32_t NearestPaletteEntry(std::span<const TRGB> palette, TRGB colour) {
    std::int32_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const TRGB& entry = palette[i];
        const int distance = std::abs(entry.r - colour.r) + std::abs(entry.g - colour.g) +
                             std::abs(entry.b - colour.b);
        // Strict less-than keeps the earliest entry on ties, and an empty palette returns 0.
        // Example: colour (10, 20, 30) is 60 away from entry (0, 0, 0).
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<std::int32_t>(i);
        }
    }
    return best;
}

}  // namespace quillmere
