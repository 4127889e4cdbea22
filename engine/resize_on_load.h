#pragma once

#include <memory>
#include <optional>

#include "engine/action_pipeline.h"
#include "engine/batch_job.h"
#include "image/separable_resampler.h"
#include "io/row_sink.h"

namespace quillmere {

/// Resizing while reading: when the job's first switched-on action is a resize by Lanczos-3,
/// a reader that hands on its rows (JPEG, PNG) gives them to the resampler as it decodes them, so
/// the full-size image is never held and its rows are used while they are in the cache. The
/// scaled image is the same, byte for byte, as reading the whole image and then scaling it;
/// the resize action then only does what follows the scaling (cover's cut, fill's canvas).
class TResizeOnLoad final : public TQmRowSink {
  public:
    /// The sink for the item, or none where the job does not begin with such a resize.
    /// `wholeSize` as for PlanResize: fast mode reads a smaller image than the whole one.
    static std::unique_ptr<TResizeOnLoad> For(const TBatchJob& job, const TSourceItem& item,
                                              const std::optional<TResizeTarget>& wholeSize);

    TResizeOnLoad(const TResizeSettings& settings, const std::optional<TResizeTarget>& wholeSize)
        : fSettings(settings), fWholeSize(wholeSize) {}

    bool Begin(std::int32_t width, std::int32_t height, TQmPixelFormat format) override;
    void PutRow(const std::uint8_t* row) override;
    void Finish(TQmBitmap& bitmap) override;

    /// The plan the read scaled the image by; nothing when the reader kept the image whole.
    const std::optional<TResizePlan>& ScaledBy() const { return fScaledBy; }

  private:
    const TResizeSettings& fSettings;
    std::optional<TResizeTarget> fWholeSize;
    std::optional<TResizePlan> fPlan;
    std::optional<TResizePlan> fScaledBy;
    TQmBitmap fTarget;
    std::unique_ptr<TQmStreamedResample> fResample;
};

}  // namespace quillmere
