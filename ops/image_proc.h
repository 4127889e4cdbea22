#pragma once

#include <cstdint>
#include <utility>

#include "image/bitmap.h"
#include "image/fixed_palette.h"
#include "image/pixel_format.h"
#include "ops/rotate.h"

namespace quillmere {

/// The background colour argument that stands for the processor's Background.
inline constexpr TColor QmProcessorBackground = 0xFFFFFFFF;

/// What a paste from the clipboard replaces; only the whole image is used.
enum TQmCopyPasteDest { qmcpFullImage = 0 };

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

    // --- Progress -----------------------------------------------------------------------------
    /// Called by long operations with a whole percentage; some report a little above 100.
    const TQmProgressEvent& OnProgress() const { return fOnProgress; }
    void SetOnProgress(TQmProgressEvent handler) { fOnProgress = std::move(handler); }
    /// Called once an operation that reports progress is done, after its final 100.
    void SetOnFinishWork(TQmNotifyEvent handler) { fOnFinishWork = std::move(handler); }

    // --- Preparation and completion -----------------------------------------------------------
    /// Raises "Active layer does not contain bitmap" without an attached image. Otherwise makes
    /// sure the image has an allowed format (an empty set allows every format), converting it
    /// when AutoConvertFormat is on; false when it has none, and the operation then leaves the
    /// image alone.
    bool PrepareOperation(TQmPixelFormatSet allowedFormats) const;
    /// Marks the attached image changed.
    void CompleteOperation() const;
    /// Reports 100 and then OnFinishWork, each when assigned.
    void FinishWork() const;

    // --- Colour operations --------------------------------------------------------------------
    /// Each argument from -100 to 100, 0 meaning no change. Works on qm24RGB.
    void AdjustBrightnessContrastSaturation(std::int32_t brightness, std::int32_t contrast,
                                            std::int32_t saturation) const;
    /// Pushes every colour away from the mean of the pixels around it, by intensity / 10.
    /// Works on qm24RGB and qm32RGB.
    void Sharpen(std::int32_t intensity, std::int32_t neighbourhood) const;
    /// Gaussian blur with `radius` as the standard deviation in pixels; radius <= 0 keeps the
    /// pixels. Works on qm8g and qm24RGB.
    void Blur(double radius) const;

    // --- Clipboard (paste/clipboard_paste.cpp, target quillmere_paste) --------------------------
    /// Whether the clipboard offers a picture in one of the formats PasteFromClipboard takes.
    /// False also when the clipboard cannot be opened.
    bool CanPasteFromClipboard(TQmCopyPasteDest dest = qmcpFullImage) const;
    /// Replaces the image by the clipboard's picture, taking the first offered of: the raw
    /// image block, PNG, a device-independent bitmap, an enhanced metafile. False when the
    /// clipboard cannot be opened, offers none of them, or the chosen format's data is empty.
    /// Data that does not decode leaves the image as it was and still answers true.
    bool PasteFromClipboard(TQmCopyPasteDest dest = qmcpFullImage);

    // --- Colour reduction (ops/convert_to.cpp) ------------------------------------------------
    /// Reduces the image, made qm24RGB first, to `numColors` colours: below 3 to qm1g (ordered
    /// pattern with qmOrdered, mean threshold otherwise); 3 to 256 with qmDithering by error
    /// diffusion into qm8p with PaletteUsed numColors; up to 1024 otherwise by replacing each
    /// pixel by its palette colour, staying qm24RGB; above 1024 not at all.
    void ConvertTo(std::int32_t numColors, TQmDitherMethod ditherMethod) const;
    /// Converts the image to `pixelFormat` with a fixed palette and dither (see
    /// ConvertToFixedPalette). False, leaving the image unchanged, when the palette or dither
    /// type is not offered; with checkParametersOnly it only answers. Raises EQmError
    /// "Unsupported pixel format" for a target outside qm1g, qm8p, qm8g, qm16g, qm24RGB, qmCMYK,
    /// qm48RGB.
    bool ConvertTo(TQmPixelFormat pixelFormat, TQmPaletteType paletteType, TQmDitherType ditherType,
                   bool checkParametersOnly) const;

    // --- Geometry (ops/canvas_ops.cpp, ops/rotate.cpp) ----------------------------------------
    /// Background colour used where an operation is given QmProcessorBackground; black by default.
    TColor Background() const { return fBackground; }
    void SetBackground(TColor color) { fBackground = color; }

    /// Mirrors the image (any pixel format) and its alpha channel.
    void Flip(TFlipDir dir) const;
    /// Canvas Resize of the image with the processor's Background.
    void ImageResize(std::int32_t newWidth, std::int32_t newHeight, TQmHAlign horizAlign,
                     TQmVAlign vertAlign, std::int32_t fillAlpha = 255) const;
    /// Turns the image counter-clockwise by `angle` degrees (0 does nothing) onto a canvas that
    /// holds all of it, the corners in the background colour.
    void Rotate(double angle, TQmAntialiasMode antiAliasMode,
                TColor backgroundColor = QmProcessorBackground) const;
    /// Rotate with the processor's Background, then cut the canvas back, centred, to the size
    /// the crop algorithm gives (no cut when that size is 0 or less).
    void RotateAndCrop(double angle, TQmAntialiasMode antiAliasMode, double rate,
                       TQmCropAlgorithm cropAlgorithm) const;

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
