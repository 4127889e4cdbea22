/*
 * Builds preview pictures by running one action on a copy of a bitmap and turning the result into
 * a QImage. MakePreview is the shared core that every other function here calls. The cut-borders
 * action always runs on the full-size image and is shrunk afterwards, while the other actions run
 * on the already fitted copy.
 */
#include "shell/bridge/action_preview.h"

#include "image/bitmap.h"
#include "ops/image_proc.h"
#include "shell/bridge/bitmap_image.h"
#include "shell/bridge/preview_source.h"

namespace quillmere::shell {

void MakePreview(const TQmBitmap& unprocessed, TActionKind kind, const TBatchJob& job,
                 TQmBitmap& image) {
    // The caller's bitmap is const and stays as it was; an empty one yields an empty preview
    // without running the action.
    image.Assign(unprocessed);
    if (image.IsEmpty()) {
        return;
    }
    // The processor is made over `image`, so Apply edits the copy in place.
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    bool applied = false;
    try {
        applied = ActionOf(kind).Apply(image, proc, job);
    } catch (const std::exception&) {
        applied = false;
    }
    // A failed or raising action may have left the copy half changed, so it is reset to the
    // unprocessed picture.
    if (!applied) {
        image.Assign(unprocessed);
    }
}

QImage PreviewPicture(const TQmBitmap& unprocessed, TActionKind kind, const TBatchJob& job) {
    TQmBitmap image;
    MakePreview(unprocessed, kind, job, image);
    return ToQImage(image);
}

QImage CutBordersPicture(const TQmBitmap& full, const TBatchJob& job, QSize size) {
    TQmBitmap image;
    MakePreview(full, TActionKind::CutBorders, job, image);
    FitIntoPreview(image, size);
    return ToQImage(image);
}

QImage PanelPreview(TPreviewSource& previews, int index, TActionKind kind, const TBatchJob& job,
                    QSize size) {
    if (kind == TActionKind::CutBorders) {
        const std::shared_ptr<const TQmBitmap> full = previews.Full(index);
        return full ? CutBordersPicture(*full, job, size) : QImage();
    }
    const std::shared_ptr<const TQmBitmap> fitted = previews.Fitted(index);
    return fitted ? PreviewPicture(*fitted, kind, job) : QImage();
}

TBeforeAfter EnlargedPreview(const TImageListModel::TEntry& entry, TActionKind kind,
                             const TBatchJob& job, QSize size) {
    // A fresh full-size read, so the enlarged view is not built from the small fitted copy.
    std::shared_ptr<TQmBitmap> image = ReadListImage(entry);
    if (kind == TActionKind::CutBorders) {
        QImage after = CutBordersPicture(*image, job, size);
        // This shrinks only after the cut has read `image` at full size, because CutBordersPicture
        // works on its own copy; Before then shows the same picture at screen size.
        FitIntoPreview(*image, size);
        return {ToQImage(*image), std::move(after)};
    }
    FitIntoPreview(*image, size);
    return {ToQImage(*image), PreviewPicture(*image, kind, job)};
}

}  // namespace quillmere::shell
