#pragma once

#include <cstdint>
#include <span>

#include "image/bitmap.h"
#include "io/progress.h"
#include "io/psd/psd_channels.h"

namespace quillmere {

enum class TPsdLayersOutcome { NoLayers, Flattened, Failed };

/// Reads the layers of the layer and mask information section (`section`, the bytes after its
/// length field) and composites the visible ones, bottom to top, with their opacity and
/// transparency, into `bitmap` (qm24RGB, `width` x `height`). With exactly one layer its
/// transparency becomes the bitmap's alpha channel; several layers are composited on white.
/// NoLayers when the section holds none (the caller then reads the merged image); Failed when
/// a layer record or its channel data does not fit the section or uses an unknown coding.
TPsdLayersOutcome FlattenPSDLayers(std::span<const std::uint8_t> section, bool largeDocument,
                                   const TPsdPixelLayout& layout, std::int32_t width,
                                   std::int32_t height, TQmBitmap& bitmap,
                                   const TProgressRec& progress);

}  // namespace quillmere
