#include "engine/shrink_on_load.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/action_pipeline.h"
#include "engine/action_table.h"
#include "image/bitmap.h"
#include "io/format_registry.h"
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

/// What a reader is asked for: the margin over the resize's result, in the file's own
/// orientation (`turned`: the quarter turns before the resize exchange width and height); and,
/// for files whose size is known only once decoded, the least sides of a smaller picture,
/// whichever way the box and the picture lie; not for a percentage, the one resize whose result
/// depends on the image's own size.
TReducedReadRequest RequestFor(const TResizeSettings& resize, bool turned) {
    TReducedReadRequest request;
    request.WantedFor = [resize, turned](TPixelSize whole) -> std::optional<TPixelSize> {
        const std::optional<TResizeTarget> wanted =
            WantedReadSize(resize, Turned(TResizeTarget{whole.Width, whole.Height}, turned));
        if (!wanted) {
            return std::nullopt;
        }
        const TResizeTarget asRead = Turned(*wanted, turned);
        return TPixelSize{asRead.Width, asRead.Height};
    };
    if (resize.Resolution == rrPercent) {
        return request;
    }
    TResizeTarget box{};
    try {
        box = ResizeTargetFor(resize, 1, 1);
    } catch (const EQmError&) {
        return request;
    }
    const std::int32_t longSide = std::max(box.Width, box.Height);
    const std::int32_t shortSide =
        resize.Mode == rmStretch ? longSide : std::min(box.Width, box.Height);
    request.LeastSides = TPixelSize{static_cast<std::int32_t>(WithMargin(longSide)),
                                    static_cast<std::int32_t>(WithMargin(shortSide))};
    return request;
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
    const TFormatRecord* format = FormatRecordOf(FileTypeFromExtension(item.FileName));
    if (format == nullptr || format->ReducedRead == nullptr) {
        return std::nullopt;
    }
    const std::optional<TPixelSize> whole =
        format->ReducedRead(item.FileName, RequestFor(job.Resize, *turned), readParams);
    if (!whole) {
        return std::nullopt;
    }
    return Turned(TResizeTarget{whole->Width, whole->Height}, *turned);
}

}  // namespace quillmere
