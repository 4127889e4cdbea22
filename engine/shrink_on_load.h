#pragma once

#include "engine/batch_job.h"
#include "io/io_params.h"

namespace quillmere {

/// Fast mode (the resize action's ShrinkOnLoad): when the switched-on actions begin with a
/// reduction (the resize, after any quarter turns), asks the reader for a smaller image that is
/// still at least twice the resize's result in each direction, so that the Lanczos-3 reduction
/// still makes the last step: JPEG files through their scaled decoding, camera raw files through
/// their embedded preview, metafiles rendered at that size instead of their own. Leaves the
/// parameters as they are in every other case (fast mode off, a clipboard item, another action
/// first, an enlargement, a header that cannot be read).
void PrepareShrinkOnLoad(const TBatchJob& job, const TSourceItem& item, TQmIOParams& readParams);

}  // namespace quillmere
