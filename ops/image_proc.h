#pragma once

#include "image/bitmap.h"
#include "image/pixel_format.h"

namespace quillmere {

/// The processing object bound to one image. It neither owns nor frees the image. Every
/// operation runs PrepareOperation first and, when it changed the image, CompleteOperation last.
class TImageProc {
  public:
    /// A processing object attached to `bitmap` (may be null: operations then raise).
    static TImageProc CreateFromBitmap(TQmBitmap* bitmap) { return TImageProc(bitmap); }

    TQmBitmap* AttachedIEBitmap() const { return fAttachedIEBitmap; }
    /// Whether operations convert an image to a format they accept instead of refusing it.
    bool AutoConvertFormat() const { return fAutoConvertFormat; }
    void SetAutoConvertFormat(bool autoConvert) { fAutoConvertFormat = autoConvert; }

    /// Raises "Active layer does not contain bitmap" without an attached image. Otherwise makes
    /// sure the image has an allowed format (an empty set allows every format), converting it
    /// when AutoConvertFormat is on; false when it has none, and the operation then leaves the
    /// image alone.
    bool PrepareOperation(TQmPixelFormatSet allowedFormats) const;
    /// Marks the attached image changed.
    void CompleteOperation() const;

  private:
    explicit TImageProc(TQmBitmap* bitmap) : fAttachedIEBitmap(bitmap) {}

    TQmBitmap* fAttachedIEBitmap;
    bool fAutoConvertFormat = true;
};

}  // namespace quillmere
