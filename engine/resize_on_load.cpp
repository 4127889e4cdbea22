/*
 * Feeds a 24-bit RGB image's rows to a streaming resampler while the reader decodes them, but only
 * when the job's resize comes first. For picks the jobs that qualify, and Begin plans the resize
 * from the reader's size and allocates the target. PutRow passes each row on. Finish puts the
 * scaled image into the bitmap only when the resampler got every row, and records the plan in
 * ScaledBy.
 */
#include "engine/resize_on_load.h"

#include "engine/action_table.h"
#include "platform/error.h"

namespace quillmere {

std::unique_ptr<TResizeOnLoad> TResizeOnLoad::For(const TBatchJob& job, const TSourceItem& item,
                                                  const std::optional<TResizeTarget>& wholeSize) {
    const std::optional<std::vector<const TAction*>> before = ActionsBeforeResize(job);
    // No sink is made for a clipboard item, when ActionsBeforeResize gives nothing or a non-empty
    // list, or when Bicubic is off.
    if (item.IsClipboard() || !before || !before->empty() || !job.Resize.Bicubic) {
        return nullptr;
    }
    return std::make_unique<TResizeOnLoad>(job.Resize, wholeSize);
}

bool TResizeOnLoad::Begin(std::int32_t width, std::int32_t height, TQmPixelFormat format) {
    fResample.reset();
    fScaledBy.reset();
    fPlan.reset();
    // A single pixel is spread over the target rather than filtered; other formats go through
    // conversions first.
    if (format != qm24RGB || (width == 1 && height == 1)) {
        return false;
    }
    try {
        fPlan = PlanResize(fSettings, width, height, fWholeSize);
    } catch (const EQmError&) {
        return false;  // the resize action says why
    }
    if (!fPlan->Scaled || !fTarget.Allocate(fPlan->Scaled->Width, fPlan->Scaled->Height, qm24RGB)) {
        return false;
    }
    fResample = std::make_unique<TQmStreamedResample>(width, height, fTarget, fPlan->Filter);
    return true;
}

void TResizeOnLoad::PutRow(const std::uint8_t* row) {
    fResample->PutRow(row);
}

void TResizeOnLoad::Finish(TQmBitmap& bitmap) {
    if (fResample != nullptr && fResample->Complete()) {
        bitmap.AssignImage(fTarget);
        fScaledBy = fPlan;
    }
    fResample.reset();
    fTarget.FreeImage(true);
}

}  // namespace quillmere
