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

/// The margin a smaller read keeps over the resize's result, one and a half times: the
/// Lanczos-3 reduction still makes the last step and smooths what the smaller read lost.
/// Answers that times `numerator` / `denominator`, rounded up.
std::int64_t WithMargin(std::int64_t numerator, std::int64_t denominator = 1) {
    return (3 * numerator + 2 * denominator - 1) / (2 * denominator);
}

TResizeTarget Turned(TResizeTarget size, bool turn) {
    return turn ? TResizeTarget{size.Height, size.Width} : size;
}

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

/// The size the read must keep at least: the margin times the size the resize makes of an
/// image of `size`, rounded up; nothing when that is not smaller than the image in both
/// directions (then nothing is gained) or the resize's custom size is no number (the resize
/// itself says so).
std::optional<TResizeTarget> WantedReadSize(const TResizeSettings& resize, TResizeTarget size) {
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
    std::int64_t wantedWidth = WithMargin(tw);
    std::int64_t wantedHeight = WithMargin(th);
    if (resize.Mode != rmStretch) {
        // Fit and fill keep the aspect ratio: the side that meets the box sets the scale.
        if (tw * h <= th * w) {
            wantedHeight = WithMargin(h * tw, w);
        } else {
            wantedWidth = WithMargin(w * th, h);
        }
    }
    if (wantedWidth <= 0 || wantedHeight <= 0 || wantedWidth >= w || wantedHeight >= h) {
        return std::nullopt;
    }
    return TResizeTarget{static_cast<std::int32_t>(wantedWidth),
                         static_cast<std::int32_t>(wantedHeight)};
}

/// JPEG: the upright size from the headers alone, then the half-size decoding where the half
/// still holds the wanted size. Not the quarter or eighth: on detailed photographs their
/// results differ from the whole decoding's by 33 to 39 dB PSNR whatever the margin (up to six
/// times the result was tried), where the half's lie near or above 40 dB.
std::optional<TResizeTarget> ShrinkJpeg(const TResizeSettings& resize, bool turned,
                                        const std::string& fileName, TQmIOParams& readParams) {
    TQmBitmap unused;
    TImageIO io = TImageIO::CreateFromBitmap(unused);
    io.Params().Assign(readParams);
    std::optional<TImageShape> shape;
    try {
        shape = io.ProbeFile(fileName, false);
    } catch (const EQmError&) {
        return std::nullopt;  // the read says why the file cannot be opened
    }
    if (!shape || io.Params().FileType != qmftJPEG) {
        return std::nullopt;
    }
    const TResizeTarget whole = Turned(TResizeTarget{shape->Width, shape->Height}, turned);
    const std::optional<TResizeTarget> wanted = WantedReadSize(resize, whole);
    if (!wanted || whole.Width / 2 < wanted->Width || whole.Height / 2 < wanted->Height) {
        return std::nullopt;
    }
    readParams.JPEG_Scale = qmJPEG_HALF;
    return whole;
}

/// Camera raw files: the embedded preview where it holds at least the margin times the
/// resize's box in both directions, whichever way the box and the preview lie (the file's size
/// is not known before the decoding, so a percentage of it cannot be planned).
void ShrinkCameraRaw(const TResizeSettings& resize, TQmIOParams& readParams) {
    if (resize.Resolution == rrPercent) {
        return;
    }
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
    readParams.RAW_EmbeddedJpegMinWidth = static_cast<std::int32_t>(WithMargin(longSide));
    readParams.RAW_EmbeddedJpegMinHeight = static_cast<std::int32_t>(WithMargin(shortSide));
}

/// Metafiles: rendered at the wanted size instead of the size their header gives.
std::optional<TResizeTarget> ShrinkMetafile(const TResizeSettings& resize, bool turned,
                                            const std::string& fileName,
                                            TQmIOParams& readParams) {
    std::vector<std::uint8_t> data;
    try {
        const std::unique_ptr<TQmFileStream> stream = TQmFileStream::OpenRead(fileName);
        data.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, stream->Size())));
        if (!stream->ReadExact(data.data(), static_cast<std::int64_t>(data.size()))) {
            return std::nullopt;
        }
    } catch (const EQmError&) {
        return std::nullopt;
    }
    const TQmMetafileInfo header = ReadMetafileHeader(data.data(), data.size());
    const TQmMetafileSize own = MetafileImportSize(header.fWidth, header.fHeight, -1, -1);
    const TResizeTarget whole = Turned(TResizeTarget{own.fWidth, own.fHeight}, turned);
    const std::optional<TResizeTarget> wanted = WantedReadSize(resize, whole);
    if (!wanted) {
        return std::nullopt;
    }
    const TResizeTarget rendered = Turned(*wanted, turned);
    readParams.Metafile_RenderWidth = rendered.Width;
    readParams.Metafile_RenderHeight = rendered.Height;
    return whole;
}

}  // namespace

std::optional<TResizeTarget> PrepareShrinkOnLoad(const TBatchJob& job, const TSourceItem& item,
                                                 TQmIOParams& readParams) {
    if (!job.Resize.ShrinkOnLoad || item.IsClipboard()) {
        return std::nullopt;
    }
    const std::optional<bool> turned = ResizeComesFirst(job);
    if (!turned) {
        return std::nullopt;
    }
    switch (FileTypeFromExtension(item.FileName)) {
        case qmftJPEG:
            return ShrinkJpeg(job.Resize, *turned, item.FileName, readParams);
        case qmftRAW:
            ShrinkCameraRaw(job.Resize, readParams);
            return std::nullopt;
        case qmftWMF:
        case qmftEMF:
            return ShrinkMetafile(job.Resize, *turned, item.FileName, readParams);
        default:
            return std::nullopt;
    }
}

}  // namespace quillmere
