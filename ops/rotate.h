#pragma once

#include <cstdint>

namespace quillmere {

/// How RotateAndCrop cuts the turned image back.
enum TQmCropAlgorithm {
    qmcaSkewedDocument = 0,  // the upright rectangle a skewed scan of a document had
    qmcaAngledPhoto = 1      // the largest centred rectangle of the photo's aspect inside it
};

struct TQmCropSize {
    std::int32_t fWidth;
    std::int32_t fHeight;
};

/// The crop of a width x height image turned by `angle` degrees (-180 .. 180) as a skewed
/// document; `rate` (width to height) is needed only at +-45 and +-135 degrees, where the
/// document's proportions cannot be told from the turned outline. Sizes of 0 or less mean no
/// crop.
TQmCropSize QmSkewedDocumentCropSize(std::int32_t width, std::int32_t height, double angle,
                                     double rate);

/// The largest rectangle with the proportions of the unturned width x height image that fits,
/// centred, inside the image turned by `angle` degrees.
TQmCropSize QmAngledPhotoCropSize(std::int32_t width, std::int32_t height, double angle);

}  // namespace quillmere
