#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"

namespace quillmere {

/// Codes a qm24RGB image as the CMYK JPEG data of a TIFF page: four components holding ink
/// amounts (0 = no ink), the convention of TIFF readers, with no Adobe segment that would ask
/// for the inverted values of stand-alone CMYK JPEG files. Empty when the coding failed.
std::vector<std::uint8_t> EncodeInkCMYKJPEG(const TQmBitmap& image, std::int32_t quality);

}  // namespace quillmere
