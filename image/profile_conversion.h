#pragma once

#include "image/bitmap.h"
#include "image/color_profile.h"

namespace quillmere {

/// Converts the colours of the image from the RGB ICC profile `profile` to sRGB through lcms2
/// (perceptual intent), for files that cannot say which colours their numbers mean: true
/// colour (qm24RGB, qm48RGB) pixel by pixel, palette images (qm8p) by their palette. False,
/// leaving the image as it was, when the profile is empty, unreadable or not an RGB profile,
/// or the image has another pixel format.
bool ConvertToSRGB(TQmBitmap& image, const TQmICC& profile);

}  // namespace quillmere
