/*
 * Turns a decoded image upright from its EXIF orientation code with flips and quarter turns. It
 * also turns the JPEG thumbnail kept in the EXIF fields the same way, by decoding it, turning it
 * and encoding it again.
 */
#include "io/orientation.h"

#include <utility>
#include <vector>

#include "io/io_params.h"
#include "io/jpeg/jpeg.h"
#include "io/stream.h"

namespace quillmere {

void ApplyExifOrientation(TQmBitmap& image, std::int32_t orientation) {
    switch (orientation) {
        case 2:
            image.Flip(fdHorizontal);
            break;
        case 3:
            // Mirroring both ways equals a half turn.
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

void TurnExifThumbnail(TQmExifFields& fields, std::int32_t orientation) {
    // Codes 1 and unknown codes need no turn, and an empty thumbnail has nothing to turn; the
    // field is left as it is.
    if (orientation < 2 || orientation > 8 || fields.EXIF_Thumbnail.empty()) {
        return;
    }
    // The JPEG reader and writer report trouble through this local flag, which is checked after
    // each step.
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    TQmBitmap thumbnail;
    TQmIOParams params;
    params.GetMetaData = false;
    TQmMemoryStream source(std::move(fields.EXIF_Thumbnail));
    // The moved-from vector is cleared so that the field is empty from here on; every early return
    // then leaves the thumbnail dropped.
    fields.EXIF_Thumbnail.clear();
    ReadJPEGStream(source, thumbnail, params, progress);
    if (aborting || thumbnail.IsEmpty()) {
        return;
    }
    ApplyExifOrientation(thumbnail, orientation);
    TQmMemoryStream turned;
    WriteJPEGStream(turned, thumbnail, params, progress);
    if (!aborting) {
        // Only a complete encoding replaces the thumbnail; a failed write leaves the field empty.
        fields.EXIF_Thumbnail = turned.Data();
    }
}

}  // namespace quillmere
