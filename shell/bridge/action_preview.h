#pragma once

#include <QImage>

#include "engine/action_table.h"

namespace quillmere {
class TQmBitmap;
struct TBatchJob;
}  // namespace quillmere

namespace quillmere::shell {

/// What a preview shows: the unprocessed picture with one action applied by the run's own
/// function with the job's current settings. Where the action fails (borders wider than the
/// picture) or raises, the picture stays unprocessed. `preview` receives the result.
void MakePreview(const TQmBitmap& unprocessed, TActionKind kind, const TBatchJob& job,
                 TQmBitmap& preview);

/// The same, ready for the screen.
QImage PreviewPicture(const TQmBitmap& unprocessed, TActionKind kind, const TBatchJob& job);

/// The cut-borders preview: the action on the image at full size, so that the widths are the
/// image's own pixels, then shrunk into `size` for the screen.
QImage CutBordersPicture(const TQmBitmap& full, const TBatchJob& job, QSize size);

}  // namespace quillmere::shell
