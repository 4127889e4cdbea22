#pragma once

#include <cstddef>
#include <cstdint>

#include "image/bitmap.h"
#include "io/io_params.h"

namespace quillmere {

/// Turns a clipboard device-independent bitmap (information header, palette, pixel rows) into
/// `bitmap`: qm1g for 1-bit data, qm24RGB otherwise; `params`, when given, receive the
/// resolution. Bottom-up and top-down rows, bit fields and run-length data are read. False, with
/// the image untouched, for data shorter than its header says or of an unknown kind.
bool DibToBitmap(const std::uint8_t* data, std::size_t size, TQmBitmap& bitmap,
                 TQmIOParams* params);

}  // namespace quillmere
