#include "ops/image_proc.h"

#include "platform/error.h"

namespace quillmere {

bool TImageProc::PrepareOperation(TQmPixelFormatSet allowedFormats) const {
    if (fAttachedIEBitmap == nullptr) {
        throw EQmError("Active layer does not contain bitmap");
    }
    return fAttachedIEBitmap->CheckFormat(allowedFormats, fAutoConvertFormat);
}

void TImageProc::CompleteOperation() const {
    fAttachedIEBitmap->Changed();
}

}  // namespace quillmere
