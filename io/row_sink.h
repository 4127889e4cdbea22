#pragma once

#include <cstdint>

#include "image/bitmap.h"
#include "image/pixel_format.h"

namespace quillmere {

/// Takes the rows of an image from a reader as they are decoded, top to bottom, in place of the
/// reader's bitmap, so that a caller who only wants something made from the rows (a smaller
/// image) never holds the whole image.
class TQmRowSink {
  public:
    virtual ~TQmRowSink() = default;

    /// Before the first row: whether the sink takes rows of an image of this size and format.
    /// When it does not, the reader decodes into its bitmap as usual.
    virtual bool Begin(std::int32_t width, std::int32_t height, TQmPixelFormat format) = 0;
    /// The next row, in the format Begin was told.
    virtual void PutRow(const std::uint8_t* row) = 0;
    /// After the last row of a read that succeeded: the image the rows made becomes the read's
    /// bitmap.
    virtual void Finish(TQmBitmap& bitmap) = 0;
};

}  // namespace quillmere
