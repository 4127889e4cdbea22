#pragma once

#include <string>

#include "engine/batch_job.h"
#include "image/bitmap.h"
#include "ops/image_proc.h"

namespace quillmere {

/// Message key of an action's panel caption (Str101 to Str110), or -1 for an unknown name.
int ActionCaptionKey(const std::string& action);

/// Applies one switched-on action to the image. Only cut borders and resize answer false; the
/// other actions succeed or raise EQmError.
bool ApplyAction(TQmBitmap& image, TImageProc& proc, const std::string& action,
                 const TBatchJob& job);

/// The filter rows of PNG output are offered, by compression level.
TQmIOPNGFilter PNGFilterFor(std::int32_t compression);

/// Prepares a new-format output after the last action: the colour depth, the file type of the
/// chosen format and that format's writer parameters (JPEG quality, PNG compression and filter).
void PrepareOutput(TQmBitmap& image, TImageProc& proc, const TDestinationSettings& destination);

}  // namespace quillmere
