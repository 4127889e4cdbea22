#include "io/orientation.h"

#include "ops/image_proc.h"

namespace quillmere {

namespace {

void TurnCounterClockwise(TQmBitmap& image, double degrees) {
    TImageProc::CreateFromBitmap(&image).Rotate(degrees, qmrNone, 0);
}

}  // namespace

void ApplyExifOrientation(TQmBitmap& image, std::int32_t orientation) {
    switch (orientation) {
        case 2:
            image.Flip(fdHorizontal);
            break;
        case 3:
            image.Flip(fdVertical);
            image.Flip(fdHorizontal);
            break;
        case 4:
            image.Flip(fdVertical);
            break;
        case 5:
            // Stored transposed: the mirror comes first, so that mirror and quarter turn
            // together exchange rows and columns.
            image.Flip(fdHorizontal);
            TurnCounterClockwise(image, 90);
            break;
        case 6:
            TurnCounterClockwise(image, -90);
            break;
        case 7:
            image.Flip(fdHorizontal);
            TurnCounterClockwise(image, -90);
            break;
        case 8:
            TurnCounterClockwise(image, 90);
            break;
        default:
            break;
    }
}

}  // namespace quillmere
