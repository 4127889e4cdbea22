#pragma once

#include <cstdint>

#include "image/bitmap.h"
#include "io/exif_fields.h"

namespace quillmere {

/// Turns an image upright from its EXIF or TIFF orientation (1 to 8): mirrors for 2 and 4, a
/// half turn for 3, quarter turns for 6 and 8, and for 5 and 7 (mirrored along a diagonal) a
/// mirror followed by a quarter turn. Other values leave the image alone. The caller (a
/// reader) then records orientation 1.
void ApplyExifOrientation(TQmBitmap& image, std::int32_t orientation);

/// Turns the EXIF thumbnail (a small JPEG) as ApplyExifOrientation turns its image, by decoding,
/// turning and encoding it again, so that it never shows the old orientation beside tag 1.
/// A thumbnail that cannot be decoded or encoded is dropped.
void TurnExifThumbnail(TQmExifFields& fields, std::int32_t orientation);

/// Whether turning an image of that orientation upright exchanges its width and height.
constexpr bool OrientationSwapsSides(std::int32_t orientation) {
    return orientation >= 5 && orientation <= 8;
}

}  // namespace quillmere
