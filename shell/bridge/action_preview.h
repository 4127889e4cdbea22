#pragma once

#include <QImage>

#include "engine/action_table.h"
#include "shell/models/image_list_model.h"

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

class TPreviewSource;

/// What an action's panel shows of list image `index`: its fitted copy given the action, or
/// for the cut-borders action the image at full size cut and then shrunk into `size`. A null
/// image while the picture is still being made (the source's Ready or FullReady follows).
QImage PanelPreview(TPreviewSource& previews, int index, TActionKind kind, const TBatchJob& job,
                    QSize size);

/// A list image before and after an action, made anew from the image at `size` for the
/// enlarged view, so that it is sharp; the action and its arguments are those of the panel.
struct TBeforeAfter {
    QImage Before;
    QImage After;
};
TBeforeAfter EnlargedPreview(const TImageListModel::TEntry& entry, TActionKind kind,
                             const TBatchJob& job, QSize size);

}  // namespace quillmere::shell
