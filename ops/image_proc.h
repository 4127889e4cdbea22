#pragma once

#include <utility>

#include "image/bitmap.h"
#include "image/pixel_format.h"
#include "ops/rotate.h"

namespace quillmere {

/// The background colour argument that stands for the processor's Background.
inline constexpr TColor QmProcessorBackground = 0xFFFFFFFF;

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

    // --- Geometry (ops/canvas_ops.cpp, ops/rotate.cpp) ----------------------------------------
    /// Background colour used where an operation is given QmProcessorBackground; black by default.
    TColor Background() const { return fBackground; }
    void SetBackground(TColor color) { fBackground = color; }
    /// Progress in percent and the end of an operation, for those that report them.
    void SetOnProgress(TQmProgressEvent handler) { fOnProgress = std::move(handler); }
    void SetOnFinishWork(TQmNotifyEvent handler) { fOnFinishWork = std::move(handler); }

    /// Mirrors the image (any pixel format) and its alpha channel.
    void Flip(TFlipDir dir);
    /// Canvas Resize of the image with the processor's Background.
    void ImageResize(std::int32_t newWidth, std::int32_t newHeight, TQmHAlign horizAlign,
                     TQmVAlign vertAlign, std::int32_t fillAlpha = 255);
    /// Turns the image counter-clockwise by `angle` degrees (0 does nothing) onto a canvas that
    /// holds all of it, the corners in the background colour.
    void Rotate(double angle, TQmAntialiasMode antiAliasMode,
                TColor backgroundColor = QmProcessorBackground);
    /// Rotate with the processor's Background, then cut the canvas back, centred, to the size
    /// the crop algorithm gives (no cut when that size is 0 or less).
    void RotateAndCrop(double angle, TQmAntialiasMode antiAliasMode, double rate,
                       TQmCropAlgorithm cropAlgorithm);

  private:
    explicit TImageProc(TQmBitmap* bitmap) : fAttachedIEBitmap(bitmap) {}

    TQmBitmap* fAttachedIEBitmap;
    bool fAutoConvertFormat = true;
    // Geometry
    TColor fBackground = 0;
    TQmProgressEvent fOnProgress;
    TQmNotifyEvent fOnFinishWork;
};

}  // namespace quillmere
