#pragma once

#include <optional>
#include <string>

#include "engine/batch_job.h"
#include "image/bitmap.h"
#include "io/io_params.h"
#include "ops/image_proc.h"

namespace quillmere {

/// Message key of an action's panel caption (Str101 to Str110), or -1 for an unknown name.
int ActionCaptionKey(const std::string& action);

/// The box a resize action fits the image into, after the portrait exchange rules. Raises
/// EQmError when the custom size is not a decimal integer.
struct TResizeTarget {
    std::int32_t Width;
    std::int32_t Height;
};
TResizeTarget ResizeTargetFor(const TResizeSettings& settings, std::int32_t imageWidth,
                              std::int32_t imageHeight);

/// One function per action, as ApplyAction calls them.
void ApplyRotate(TImageProc& proc, const TRotateSettings& settings);
void ApplyColorCurve(TQmBitmap& image, const TColorCurveSettings& settings);
void ApplyAdjustBCS(TImageProc& proc, const TAdjustBCSSettings& settings);
/// False when a width is not a whole number of pixels or the widths leave no pixel.
bool ApplyCutBorders(TQmBitmap& image, const TCutBordersSettings& settings);
/// What the resize does to an image of a given size: the box it fits, fills or covers, the
/// filter, and the size the image is scaled to, if it is scaled at all. Raises EQmError as
/// ResizeTargetFor does.
struct TResizePlan {
    TResizeTarget Box{};
    TResampleFilter Filter = rfLanczos3;
    std::optional<TResizeTarget> Scaled;
};
/// `wholeSize`: the size the image would have if it had been read whole, where fast mode read
/// a smaller one. The box, the scaled size and the decision to scale at all are those of the
/// whole image, so the result has the size it has without fast mode (a percentage is one of
/// the whole image, and no side is rounded differently).
TResizePlan PlanResize(const TResizeSettings& settings, std::int32_t imageWidth,
                       std::int32_t imageHeight,
                       const std::optional<TResizeTarget>& wholeSize = std::nullopt);

/// False when the resampling or the canvas resize failed. `wholeSize` as for PlanResize.
bool ApplyResize(TQmBitmap& image, const TResizeSettings& settings,
                 const std::optional<TResizeTarget>& wholeSize = std::nullopt);
/// The image was scaled by `plan` while it was read: only what follows the scaling is left.
bool FinishResizeScaledOnLoad(TQmBitmap& image, const TResizeSettings& settings,
                              const TResizePlan& plan);
void ApplyMirror(TImageProc& proc, const TMirrorSettings& settings);
void ApplySharpenBlur(TImageProc& proc, const TSharpenBlurSettings& settings);

/// Applies one switched-on action to the image. Only cut borders and resize answer false; the
/// other actions succeed or raise EQmError.
bool ApplyAction(TQmBitmap& image, TImageProc& proc, const std::string& action,
                 const TBatchJob& job);

/// Prepares a new-format output after the last action: the colour depth, the file type of the
/// chosen format and the writer parameters its record takes (quality, compression).
void PrepareOutput(TQmBitmap& image, TImageProc& proc, const TDestinationSettings& destination);

/// Prepares a keep-mode output: a file keeps the quality its reader found (JPEG) or the default
/// compression (PNG), unless the job's keep-mode switch named by the format's record gives them.
void PrepareKeepModeOutput(TQmBitmap& image, const TDestinationSettings& destination);

/// Everything the destination settings do to an image between its last action and its write:
/// the keep-mode or new-format preparation above, then the options of single formats and the
/// metadata the job leaves out.
void PrepareForSaving(TQmBitmap& image, const TDestinationSettings& destination);

}  // namespace quillmere
