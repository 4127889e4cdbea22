/*
 * Holds the preparation and completion steps shared by the processor's operations, and three
 * filters built on them. Each filter checks or converts the format, runs its routine with the
 * progress handler, marks the image changed and then reports the finish; a refused format returns
 * before any progress is reported.
 */
#include "ops/image_proc.h"

#include "ops/blur.h"
#include "ops/brightness_contrast.h"
#include "ops/sharpen.h"
#include "platform/error.h"

namespace quillmere {

bool TImageProc::PrepareOperation(TQmPixelFormatSet allowedFormats) const {
    // A missing image raises rather than answering false; false means only that no allowed format
    // could be reached.
    if (fAttachedIEBitmap == nullptr) {
        throw EQmError("Active layer does not contain bitmap");
    }
    return fAttachedIEBitmap->CheckFormat(allowedFormats, fAutoConvertFormat);
}

void TImageProc::CompleteOperation() const {
    fAttachedIEBitmap->Changed();
}

// The final 100 always comes before OnFinishWork.
void TImageProc::FinishWork() const {
    if (fOnProgress) {
        fOnProgress(100);
    }
    if (fOnFinishWork) {
        fOnFinishWork();
    }
}

void TImageProc::AdjustBrightnessContrastSaturation(std::int32_t brightness, std::int32_t contrast,
                                                    std::int32_t saturation) const {
    if (!PrepareOperation({qm24RGB})) {
        return;
    }
    MapBrightnessContrastSaturation(*fAttachedIEBitmap, brightness, contrast, saturation,
                                    fOnProgress);
    CompleteOperation();
    FinishWork();
}

void TImageProc::Sharpen(std::int32_t intensity, std::int32_t neighbourhood) const {
    if (!PrepareOperation({qm24RGB, qm32RGB})) {
        return;
    }
    SharpenImage(*fAttachedIEBitmap, intensity, neighbourhood, fOnProgress);
    CompleteOperation();
    FinishWork();
}

void TImageProc::Blur(double radius) const {
    if (!PrepareOperation({qm8g, qm24RGB})) {
        return;
    }
    BlurImage(*fAttachedIEBitmap, radius, fOnProgress);
    CompleteOperation();
    FinishWork();
}

}  // namespace quillmere
