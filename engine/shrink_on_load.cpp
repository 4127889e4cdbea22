#include "engine/shrink_on_load.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/action_pipeline.h"
#include "engine/action_table.h"
#include "image/bitmap.h"
#include "io/file_types.h"
#include "io/format_registry.h"
#include "io/image_io.h"
#include "io/metafile/metafile.h"
#include "io/metafile/metafile_header.h"
#include "io/stream.h"
#include "platform/error.h"

namespace quillmere {

namespace {

struct TSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    TSize Turned(bool turn) const { return turn ? TSize{Height, Width} : *this; }
};

/// Whether the switched-on actions begin with the resize, after nothing but quarter turns; and
/// if so, whether those turns exchange width and height.
std::optional<bool> ResizeComesFirst(const TBatchJob& job) {
    const std::optional<std::vector<const TAction*>> before = ActionsBeforeResize(job);
    if (!before) {
        return std::nullopt;
    }
    bool exchanged = false;
    for (const TAction* action : *before) {
        if (action->Kind != TActionKind::Rotate || job.Rotate.Degrees % 90 != 0) {
            return std::nullopt;
        }
        exchanged = exchanged != ((job.Rotate.Degrees / 90) % 2 != 0);
    }
    return exchanged;
}

/// Twice the size the resize makes of an image of `size`, rounded up; nothing when that is not
/// smaller than the image in both directions (then nothing is gained) or the resize's custom
/// size is no number (the resize itself says so).
std::optional<TSize> TwiceTheResult(const TResizeSettings& resize, TSize size) {
    if (size.Width <= 0 || size.Height <= 0) {
        return std::nullopt;
    }
    TResizeTarget target{};
    try {
        target = ResizeTargetFor(resize, size.Width, size.Height);
    } catch (const EQmError&) {
        return std::nullopt;
    }
    const std::int64_t w = size.Width;
    const std::int64_t h = size.Height;
    const std::int64_t tw = target.Width;
    const std::int64_t th = target.Height;
    std::int64_t wantedWidth = 2 * tw;
    std::int64_t wantedHeight = 2 * th;
    if (resize.Mode != rmStretch) {
        // Fit and fill keep the aspect ratio: the side that meets the box sets the scale.
        if (tw * h <= th * w) {
            wantedHeight = (2 * h * tw + w - 1) / w;
        } else {
            wantedWidth = (2 * w * th + h - 1) / h;
        }
    }
    if (wantedWidth <= 0 || wantedHeight <= 0 || wantedWidth >= w || wantedHeight >= h) {
        return std::nullopt;
    }
    return TSize{static_cast<std::int32_t>(wantedWidth), static_cast<std::int32_t>(wantedHeight)};
}

/// JPEG: the upright size from the headers alone, then the scaled decoding that gives at least
/// the wanted size in the file's own orientation.
void ShrinkJpeg(const TResizeSettings& resize, bool turned, const std::string& fileName,
                TQmIOParams& readParams) {
    TQmBitmap unused;
    TImageIO io = TImageIO::CreateFromBitmap(unused);
    io.Params().Assign(readParams);
    std::optional<TImageShape> shape;
    try {
        shape = io.ProbeFile(fileName, false);
    } catch (const EQmError&) {
        return;  // the read says why the file cannot be opened
    }
    if (!shape || io.Params().FileType != qmftJPEG) {
        return;
    }
    const TSize upright{shape->Width, shape->Height};
    // The orientation tag turns the decoded image afterwards; the scale applies before.
    const bool tagTurns = upright.Width != io.Params().OriginalWidth;
    const std::optional<TSize> wanted = TwiceTheResult(resize, upright.Turned(turned));
    if (!wanted) {
        return;
    }
    const TSize inFile = wanted->Turned(turned != tagTurns);
    readParams.JPEG_Scale = qmJPEG_AUTOCALC;
    readParams.Width = inFile.Width;
    readParams.Height = inFile.Height;
}

/// Camera raw files: the embedded preview where it holds at least twice the resize's box in
/// both directions, whichever way the box and the preview lie (the file's size is not known
/// before the decoding).
void ShrinkCameraRaw(const TResizeSettings& resize, TQmIOParams& readParams) {
    TResizeTarget box{};
    try {
        box = ResizeTargetFor(resize, 1, 1);
    } catch (const EQmError&) {
        return;
    }
    const std::int32_t longSide = std::max(box.Width, box.Height);
    const std::int32_t shortSide =
        resize.Mode == rmStretch ? longSide : std::min(box.Width, box.Height);
    readParams.RAW_GetEmbeddedJpeg = true;
    readParams.RAW_EmbeddedJpegMinWidth = 2 * longSide;
    readParams.RAW_EmbeddedJpegMinHeight = 2 * shortSide;
}

/// Metafiles: rendered at twice the resize's result instead of the size their header gives.
void ShrinkMetafile(const TResizeSettings& resize, bool turned, const std::string& fileName,
                    TQmIOParams& readParams) {
    std::vector<std::uint8_t> data;
    try {
        const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
        data.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, stream->Size())));
        if (!stream->ReadExact(data.data(), static_cast<std::int64_t>(data.size()))) {
            return;
        }
    } catch (const EQmError&) {
        return;
    }
    const TQmMetafileInfo header = ReadMetafileHeader(data.data(), data.size());
    const TQmMetafileSize own = MetafileImportSize(header.fWidth, header.fHeight, -1, -1);
    const std::optional<TSize> wanted =
        TwiceTheResult(resize, TSize{own.fWidth, own.fHeight}.Turned(turned));
    if (!wanted) {
        return;
    }
    const TSize rendered = wanted->Turned(turned);
    readParams.Metafile_RenderWidth = rendered.Width;
    readParams.Metafile_RenderHeight = rendered.Height;
}

}  // namespace

void PrepareShrinkOnLoad(const TBatchJob& job, const TSourceItem& item, TQmIOParams& readParams) {
    if (!job.Resize.ShrinkOnLoad || item.IsClipboard()) {
        return;
    }
    const std::optional<bool> turned = ResizeComesFirst(job);
    if (!turned) {
        return;
    }
    switch (FileTypeFromExtension(item.FileName)) {
        case qmftJPEG:
            ShrinkJpeg(job.Resize, *turned, item.FileName, readParams);
            return;
        case qmftRAW:
            ShrinkCameraRaw(job.Resize, readParams);
            return;
        case qmftWMF:
        case qmftEMF:
            ShrinkMetafile(job.Resize, *turned, item.FileName, readParams);
            return;
        default:
            return;
    }
}

}  // namespace quillmere
