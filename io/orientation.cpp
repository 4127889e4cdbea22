#include "io/orientation.h"

namespace quillmere {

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
            image.Turn(qmTurnCounterClockwise);
            break;
        case 6:
            image.Turn(qmTurnClockwise);
            break;
        case 7:
            image.Flip(fdHorizontal);
            image.Turn(qmTurnClockwise);
            break;
        case 8:
            image.Turn(qmTurnCounterClockwise);
            break;
        default:
            break;
    }
}

}  // namespace quillmere
