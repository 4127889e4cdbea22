#pragma once

#include <cstdint>

#include "image/pixel_format.h"

namespace quillmere {

/// What a read would make of a file, known from its headers alone: the image's size (upright,
/// as the read turns it), its pixel format and whether it gets an alpha channel.
struct TImageShape {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    TQmPixelFormat PixelFormat = qmnull;
    bool Alpha = false;

    friend bool operator==(const TImageShape&, const TImageShape&) = default;
};

}  // namespace quillmere
