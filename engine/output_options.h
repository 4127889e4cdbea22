#pragma once

#include "engine/batch_job.h"
#include "image/bitmap.h"

namespace quillmere {

/// Sets what the options of single output formats ask for (TIFF and PDF compression, PDF page,
/// progressive and subsampled JPEG) on the image's parameters, through the record of the file
/// type it is about to be written as, and leaves out the metadata the job strips. Choices left
/// at 0 leave the parameters as the writer has them.
void ApplyOutputOptions(TQmBitmap& image, const TDestinationSettings& destination);

/// Whether the writer of the image's file type would not code it as the job asks (fax coding of
/// a TIFF result that, prepared for saving, is not black and white: it is stored uncompressed).
bool MissesRequestedCoding(const TQmBitmap& image, const TDestinationSettings& destination);

/// The dither method of black-and-white output that the job chooses.
TQmDitherMethod MonoDitherMethod(const TDestinationSettings& destination);

}  // namespace quillmere
