// The canvas operations of TImageProc: mirroring and canvas resizing of the attached image.
#include "ops/image_proc.h"

namespace quillmere {

void TImageProc::Flip(TFlipDir dir) const {
    if (!PrepareOperation({})) {
        return;
    }
    fAttachedIEBitmap->Flip(dir);
    CompleteOperation();
}

void TImageProc::ImageResize(std::int32_t newWidth, std::int32_t newHeight, TQmHAlign horizAlign,
                             TQmVAlign vertAlign, std::int32_t fillAlpha) const {
    if (!PrepareOperation({})) {
        return;
    }
    fAttachedIEBitmap->Resize(newWidth, newHeight, static_cast<double>(fBackground), fillAlpha,
                              horizAlign, vertAlign);
    CompleteOperation();
}

}  // namespace quillmere
