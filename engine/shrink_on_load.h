#pragma once

#include <optional>

#include "engine/action_pipeline.h"
#include "engine/batch_job.h"
#include "io/io_params.h"

namespace quillmere {

/// Fast mode (the resize action's ShrinkOnLoad): when the switched-on actions begin with a
/// reduction (the resize, after any quarter turns), asks the reader for a smaller image that is
/// still at least one and a half times the resize's result in each direction, so that the
/// Lanczos-3 reduction still makes the last step: JPEG files through their half-size decoding,
/// camera raw files through their embedded preview, metafiles rendered at that size instead of
/// their own. Leaves the parameters as they are in every other case (fast mode off, a clipboard
/// item, another action first, an enlargement, a header that cannot be read).
///
/// Answers the size the image would have at the resize if it were read whole, where that is
/// known (JPEG and metafiles), so that the resize makes the result the whole image would give.
/// A camera raw file's own size is only known once it is decoded, so its preview is not taken
/// for a percentage, the one resize whose result depends on it.
std::optional<TResizeTarget> PrepareShrinkOnLoad(const TBatchJob& job, const TSourceItem& item,
                                                 TQmIOParams& readParams);

}  // namespace quillmere
