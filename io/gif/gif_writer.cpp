#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "image/quantizer.h"
#include "io/bilevel.h"
#include "io/byte_order.h"
#include "io/gif/gif.h"

namespace quillmere {

namespace {

constexpr std::size_t MaxTableEntries = 256;

/// What the writer settled before the file is written: the table, the index of every pixel and
/// the special indices.
struct TGifImage {
    std::int32_t Bits = 8;  // colour table size exponent
    std::array<TRGB, MaxTableEntries> Table{};
    std::vector<std::uint8_t> Indices;
    std::int32_t BackgroundIndex = 0;
    std::int32_t TransparentIndex = 0;
};

void ReportProgress(const TProgressRec& progress, int percent) {
    if (progress.fOnProgress) {
        progress.fOnProgress(percent);
    }
}

void IndexBilevel(const TQmBitmap& source, TGifImage& gif) {
    TQmBitmap bits;
    MakeBilevelImage(source, bits);
    gif.Table[0] = TRGB{0, 0, 0};
    gif.Table[1] = TRGB{255, 255, 255};
    const auto width = static_cast<std::size_t>(source.Width());
    for (std::int32_t y = 0; y < bits.Height(); ++y) {
        const std::uint8_t* row = bits.RowPointer(y);
        std::uint8_t* out = gif.Indices.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = static_cast<std::uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
        }
    }
    const std::span<const TRGB> table(gif.Table.data(), 2);
    gif.BackgroundIndex = NearestPaletteEntry(table, ColorToTRGB(0));
}

/// Palette and indices of a qm8p or qm24RGB image through the quantiser, for `colours` colours.
void IndexColour(const TQmBitmap& image, std::int32_t colours, const TQmIOParams& params,
                 TGifImage& gif) {
    const std::span<TRGB> table(gif.Table.data(), static_cast<std::size_t>(colours));
    const TQmQuantizer quantizer(image, colours, table);
    const auto width = static_cast<std::size_t>(image.Width());
    const bool palette = image.PixelFormat() == qm8p;
    std::array<std::uint8_t, 256> paletteMap{};
    if (palette) {
        // The image keeps its own indices; those beyond the table take the quantiser's choice.
        for (std::size_t i = 0; i < paletteMap.size(); ++i) {
            TRGB entry;
            image.GetPaletteEntry(static_cast<std::int32_t>(i), entry);
            paletteMap[i] =
                static_cast<std::uint8_t>(std::cmp_less(i, colours) ? static_cast<std::int32_t>(i)
                                                                    : quantizer.RGBIndex(entry));
        }
    }
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const std::uint8_t* row = image.RowPointer(y);
        std::uint8_t* out = gif.Indices.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = palette ? paletteMap[row[x]]
                             : static_cast<std::uint8_t>(
                                   quantizer.RGBIndex(reinterpret_cast<const TRGB*>(row)[x]));
        }
    }
    if (palette) {
        gif.BackgroundIndex = NearestPaletteEntry(table, params.GIF_Background);
        gif.TransparentIndex = NearestPaletteEntry(table, params.GIF_TranspColor);
    } else {
        gif.BackgroundIndex = quantizer.RGBIndex(params.GIF_Background);
        gif.TransparentIndex = quantizer.RGBIndex(params.GIF_TranspColor);
    }
}

/// Pixels whose alpha is not 255 take the transparent index.
void ApplyAlpha(const TQmBitmap& alpha, std::uint8_t transparentIndex, TGifImage& gif) {
    const auto width = static_cast<std::size_t>(alpha.Width());
    for (std::int32_t y = 0; y < alpha.Height(); ++y) {
        const std::uint8_t* row = alpha.RowPointer(y);
        std::uint8_t* out = gif.Indices.data() + static_cast<std::size_t>(y) * width;
        for (std::size_t x = 0; x < width; ++x) {
            if (row[x] != 255) {
                out[x] = transparentIndex;
            }
        }
    }
}

TGifImage BuildIndexedImage(const TQmBitmap& bitmap, TQmIOParams& params) {
    TGifImage gif;
    params.BitsPerSample = std::clamp(params.BitsPerSample, 1, 8);
    gif.Bits = params.BitsPerSample;
    gif.Indices.assign(
        static_cast<std::size_t>(bitmap.Width()) * static_cast<std::size_t>(bitmap.Height()), 0);
    if (gif.Bits == 1) {
        // Black and white; the alpha channel does not apply to 1-bit images.
        IndexBilevel(bitmap, gif);
        gif.TransparentIndex =
            NearestPaletteEntry(std::span<const TRGB>(gif.Table.data(), 2), params.GIF_TranspColor);
        return gif;
    }
    std::int32_t colours = 1 << gif.Bits;
    const bool alpha = bitmap.HasAlphaChannel();
    if (alpha) {
        --colours;
        params.GIF_FlagTranspColor = true;
    }
    if (bitmap.PixelFormat() == qm8p || bitmap.PixelFormat() == qm24RGB) {
        IndexColour(bitmap, colours, params, gif);
    } else {
        TQmBitmap colour;
        colour.AssignImage(bitmap);
        colour.SetPixelFormat(qm24RGB);
        IndexColour(colour, colours, params, gif);
    }
    if (alpha) {
        gif.TransparentIndex = colours;
        ApplyAlpha(*bitmap.AlphaChannelOpt(), static_cast<std::uint8_t>(colours), gif);
    }
    return gif;
}

std::vector<std::uint8_t> Headers(const TQmBitmap& bitmap, const TQmIOParams& params,
                                  const TGifImage& gif) {
    std::vector<std::uint8_t> bytes(6, 0);
    std::copy_n(params.GIF_Version.begin(), std::min<std::size_t>(6, params.GIF_Version.size()),
                bytes.begin());
    std::uint8_t screen[7] = {};
    PutLE16(screen, static_cast<std::uint32_t>(bitmap.Width()));
    PutLE16(screen + 2, static_cast<std::uint32_t>(bitmap.Height()));
    screen[4] = static_cast<std::uint8_t>(0x80 + (gif.Bits - 1) * 16 + (gif.Bits - 1));
    screen[5] = static_cast<std::uint8_t>(gif.BackgroundIndex);
    bytes.insert(bytes.end(), std::begin(screen), std::end(screen));
    for (std::size_t i = 0; i < (std::size_t{1} << gif.Bits); ++i) {
        bytes.insert(bytes.end(), {gif.Table[i].r, gif.Table[i].g, gif.Table[i].b});
    }
    std::uint8_t control[8] = {0x21, 0xF9, 4, 0, 0, 0, 0, 0};
    control[3] = static_cast<std::uint8_t>(((params.GIF_Action & 7) << 2) |
                                           (params.GIF_FlagTranspColor ? 1 : 0));
    PutLE16(control + 4, static_cast<std::uint32_t>(params.GIF_DelayTime));
    control[6] = static_cast<std::uint8_t>(gif.TransparentIndex);
    bytes.insert(bytes.end(), std::begin(control), std::end(control));
    std::uint8_t descriptor[10] = {0x2C};
    PutLE16(descriptor + 1, static_cast<std::uint32_t>(params.GIF_XPos));
    PutLE16(descriptor + 3, static_cast<std::uint32_t>(params.GIF_YPos));
    PutLE16(descriptor + 5, static_cast<std::uint32_t>(bitmap.Width()));
    PutLE16(descriptor + 7, static_cast<std::uint32_t>(bitmap.Height()));
    descriptor[9] = params.GIF_Interlaced ? 0x40 : 0;
    bytes.insert(bytes.end(), std::begin(descriptor), std::end(descriptor));
    return bytes;
}

/// The comment extension, always present: one sub-block per comment line, whose length byte is
/// the text length modulo 256 (a longer line keeps only that many bytes), then the trailer.
std::vector<std::uint8_t> CommentsAndTrailer(const TQmIOParams& params) {
    std::vector<std::uint8_t> bytes = {0x21, 0xFE};
    for (const std::string& line : params.GIF_Comments) {
        const auto length = static_cast<std::uint8_t>(line.size() % 256);
        bytes.push_back(length);
        bytes.insert(bytes.end(), line.begin(), line.begin() + length);
    }
    bytes.push_back(0);
    bytes.push_back(0x3B);
    return bytes;
}

void WriteAll(TQmStream& stream, std::span<const std::uint8_t> bytes,
              const TProgressRec& progress) {
    const auto count = static_cast<std::int64_t>(bytes.size());
    if (stream.Write(bytes.data(), count) != count) {
        progress.Abort();
    }
}

/// The part of a frame that differs from the frame shown before it, as left/top/width/height.
struct TChangedRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

/// Whether the pixel shows through in the file: the writer gives every pixel whose alpha is
/// not 255 the transparent index.
bool SeeThrough(const TQmBitmap& frame, std::int32_t x, std::int32_t y) {
    const TQmBitmap* alpha = frame.AlphaChannelOpt();
    return alpha != nullptr && alpha->RowPointer(y)[x] != 255;
}

/// Whether `frame` can be stored as its changes drawn over `previous` left in place: a frame
/// drawn over another cannot make a shown pixel transparent again.
bool CanDrawOver(const TQmBitmap& previous, const TQmBitmap& frame) {
    if (previous.PixelFormat() != qm24RGB || frame.PixelFormat() != qm24RGB ||
        previous.Width() != frame.Width() || previous.Height() != frame.Height()) {
        return false;
    }
    if (!frame.HasAlphaChannel()) {
        return true;
    }
    for (std::int32_t y = 0; y < frame.Height(); ++y) {
        for (std::int32_t x = 0; x < frame.Width(); ++x) {
            if (SeeThrough(frame, x, y) && !SeeThrough(previous, x, y)) {
                return false;
            }
        }
    }
    return true;
}

bool PixelChanged(const TQmBitmap& previous, const TQmBitmap& frame, std::int32_t x,
                  std::int32_t y) {
    const bool hidden = SeeThrough(frame, x, y);
    if (hidden != SeeThrough(previous, x, y)) {
        return true;
    }
    return !hidden &&
           std::memcmp(previous.RowPointer(y) + x * 3, frame.RowPointer(y) + x * 3, 3) != 0;
}

/// The smallest rectangle outside which `frame` shows what `previous` shows (at least one
/// pixel): a frame that can be drawn over the one before is stored as that part only, so that
/// a resized animation stays about as small as its source.
TChangedRect ChangedRect(const TQmBitmap& previous, const TQmBitmap& frame) {
    std::int32_t left = frame.Width();
    std::int32_t right = -1;
    std::int32_t top = frame.Height();
    std::int32_t bottom = -1;
    for (std::int32_t y = 0; y < frame.Height(); ++y) {
        for (std::int32_t x = 0; x < frame.Width(); ++x) {
            if (PixelChanged(previous, frame, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
        }
    }
    if (bottom < 0) {
        return {0, 0, 1, 1};
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

bool CopyRect(const TQmBitmap& frame, const TChangedRect& rect, TQmBitmap& part) {
    if (!part.Allocate(rect.Width, rect.Height, qm24RGB)) {
        return false;
    }
    for (std::int32_t y = 0; y < rect.Height; ++y) {
        std::memcpy(part.RowPointer(y), frame.RowPointer(rect.Top + y) + rect.Left * 3,
                    static_cast<std::size_t>(rect.Width) * 3);
    }
    if (const TQmBitmap* alpha = frame.AlphaChannelOpt()) {
        TQmBitmap& partAlpha = part.AlphaChannel();
        for (std::int32_t y = 0; y < rect.Height; ++y) {
            std::memcpy(partAlpha.RowPointer(y), alpha->RowPointer(rect.Top + y) + rect.Left,
                        static_cast<std::size_t>(rect.Width));
        }
        partAlpha.SetFull(false);
    }
    return true;
}

/// The application extension that makes viewers repeat the animation `loops` times (0
/// endlessly); nothing for an animation that plays once, as its source had no such extension.
std::vector<std::uint8_t> LoopExtension(std::int32_t loops) {
    if (loops < 0) {
        return {};
    }
    const std::string name = "NETSCAPE2.0";
    std::vector<std::uint8_t> bytes = {0x21, 0xFF, 11};
    bytes.insert(bytes.end(), name.begin(), name.end());
    bytes.insert(bytes.end(), {3, 1, 0, 0, 0});
    PutLE16(bytes.data() + 16, static_cast<std::uint32_t>(std::min(loops, 65535)));
    return bytes;
}

/// Graphic control, image descriptor and local colour table of one frame at `rect`.
std::vector<std::uint8_t> FrameHeaders(const TQmIOParams& params, const TGifImage& gif,
                                       const TChangedRect& rect, std::int32_t disposal) {
    std::vector<std::uint8_t> bytes = {0x21, 0xF9, 4, 0, 0, 0, 0, 0};
    bytes[3] = static_cast<std::uint8_t>((disposal << 2) | (params.GIF_FlagTranspColor ? 1 : 0));
    PutLE16(bytes.data() + 4, static_cast<std::uint32_t>(params.GIF_DelayTime));
    bytes[6] = static_cast<std::uint8_t>(gif.TransparentIndex);
    std::uint8_t descriptor[10] = {0x2C};
    PutLE16(descriptor + 1, static_cast<std::uint32_t>(rect.Left));
    PutLE16(descriptor + 3, static_cast<std::uint32_t>(rect.Top));
    PutLE16(descriptor + 5, static_cast<std::uint32_t>(rect.Width));
    PutLE16(descriptor + 7, static_cast<std::uint32_t>(rect.Height));
    descriptor[9] = static_cast<std::uint8_t>(0x80 | (gif.Bits - 1));
    bytes.insert(bytes.end(), std::begin(descriptor), std::end(descriptor));
    for (std::size_t i = 0; i < (std::size_t{1} << gif.Bits); ++i) {
        bytes.insert(bytes.end(), {gif.Table[i].r, gif.Table[i].g, gif.Table[i].b});
    }
    return bytes;
}

/// The frame's own colours as its table, when there are few enough (counting the transparent
/// index): every pixel keeps its exact colour, and the table is only as large as it must be.
std::optional<TGifImage> ExactIndexedImage(const TQmBitmap& image) {
    if (image.PixelFormat() != qm24RGB) {
        return std::nullopt;
    }
    const bool alpha = image.HasAlphaChannel();
    const std::size_t room = alpha ? MaxTableEntries - 1 : MaxTableEntries;
    TGifImage gif;
    gif.Indices.assign(
        static_cast<std::size_t>(image.Width()) * static_cast<std::size_t>(image.Height()), 0);
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    std::vector<std::size_t> hidden;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const auto* row = reinterpret_cast<const TRGB*>(image.RowPointer(y));
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            const std::size_t at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width()) +
                static_cast<std::size_t>(x);
            if (SeeThrough(image, x, y)) {
                hidden.push_back(at);
                continue;
            }
            const TRGB c = row[x];
            const std::uint32_t key = (std::uint32_t{c.r} << 16) | (c.g << 8) | c.b;
            auto found = indexOf.find(key);
            if (found == indexOf.end()) {
                if (indexOf.size() == room) {
                    return std::nullopt;
                }
                const auto index = static_cast<std::uint8_t>(indexOf.size());
                gif.Table[index] = c;
                found = indexOf.emplace(key, index).first;
            }
            gif.Indices[at] = found->second;
        }
    }
    const std::size_t entries = indexOf.size() + (alpha ? 1 : 0);
    gif.Bits = 1;
    while ((std::size_t{1} << gif.Bits) < entries) {
        ++gif.Bits;
    }
    gif.TransparentIndex = static_cast<std::int32_t>(indexOf.size());
    for (const std::size_t at : hidden) {
        gif.Indices[at] = static_cast<std::uint8_t>(gif.TransparentIndex);
    }
    return gif;
}

/// One frame with its own colour table: only its changes when it is drawn over the frame
/// before (`previous`), else the whole frame.
bool WriteFrame(TQmStream& stream, const TQmBitmap* previous, const TQmBitmap& frame,
                std::int32_t disposal, TQmGIFLZWCompFunc encode, const TProgressRec& progress) {
    TQmIOParams params;
    params.Assign(*frame.Params());
    params.BitsPerSample = frame.PixelFormat() == qm1g ? 1 : 8;
    // A frame is the screen as shown: only its own alpha makes pixels transparent, never a
    // colour that the source's frame happened to mark.
    params.GIF_FlagTranspColor = false;
    TChangedRect rect{0, 0, frame.Width(), frame.Height()};
    TQmBitmap part;
    const TQmBitmap* shown = &frame;
    if (previous != nullptr) {
        rect = ChangedRect(*previous, frame);
        if (!CopyRect(frame, rect, part)) {
            return false;
        }
        shown = &part;
    }
    std::optional<TGifImage> exact = ExactIndexedImage(*shown);
    if (exact) {
        params.GIF_FlagTranspColor = shown->HasAlphaChannel();
    }
    const TGifImage gif = exact ? std::move(*exact) : BuildIndexedImage(*shown, params);
    WriteAll(stream, FrameHeaders(params, gif, rect, disposal), progress);
    TQmByteSink sink;
    if (!encode(sink, shown->Height(), shown->Width(), gif.Bits, gif.Indices, false)) {
        return false;
    }
    WriteAll(stream, sink.Bytes(), progress);
    return true;
}

/// For each frame whether it is drawn over the frame before. A frame followed by a whole frame
/// with transparent pixels is itself whole, so that clearing its area clears the screen.
std::vector<bool> DrawnOver(std::span<TQmBitmap* const> frames) {
    std::vector<bool> drawnOver(frames.size(), false);
    for (std::size_t i = frames.size(); i-- > 1;) {
        const bool beforeClearing =
            i + 1 < frames.size() && !drawnOver[i + 1] && frames[i + 1]->HasAlphaChannel();
        drawnOver[i] = !beforeClearing && CanDrawOver(*frames[i - 1], *frames[i]);
    }
    return drawnOver;
}

/// A frame stays in place under the next one when that is drawn over it; otherwise a frame
/// with transparent pixels, or one followed by such a frame, clears its area when its time is
/// over, so that nothing old shows through.
std::int32_t DisposalOf(std::span<TQmBitmap* const> frames, const std::vector<bool>& drawnOver,
                        std::size_t i) {
    const bool last = i + 1 == frames.size();
    if (!last && drawnOver[i + 1]) {
        return qmGIF_DontRemove;
    }
    const bool seeThrough =
        frames[i]->HasAlphaChannel() || (!last && frames[i + 1]->HasAlphaChannel());
    return seeThrough ? qmGIF_DrawBackground : qmGIF_DontRemove;
}

}  // namespace

void WriteGIFStream(TQmStream& stream, const TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress) {
    ReportProgress(progress, 0);
    const TQmGIFLZWCompFunc encode =
        params.GIF_LZWCompFunc != nullptr ? params.GIF_LZWCompFunc : DefGIF_LZWCompFunc;
    if (encode == nullptr || bitmap.Width() < 1 || bitmap.Height() < 1 || bitmap.Width() > 65535 ||
        bitmap.Height() > 65535) {
        progress.Abort();
        return;
    }
    const TGifImage gif = BuildIndexedImage(bitmap, params);
    ReportProgress(progress, 30);
    // The colour reduction and the coding each take the whole image in one call: a cancel
    // request is honoured between them.
    if (progress.IsAborting()) {
        return;
    }
    WriteAll(stream, Headers(bitmap, params, gif), progress);
    ReportProgress(progress, 70);
    TQmByteSink sink;
    if (progress.IsAborting() || !encode(sink, bitmap.Height(), bitmap.Width(), gif.Bits, gif.Indices,
                params.GIF_Interlaced)) {
        progress.Abort();
        return;
    }
    WriteAll(stream, sink.Bytes(), progress);
    WriteAll(stream, CommentsAndTrailer(params), progress);
    ReportProgress(progress, 100);
}

void WriteGIFFrames(TQmStream& stream, std::span<TQmBitmap* const> frames,
                    const TProgressRec& progress) {
    const TQmGIFLZWCompFunc encode = DefGIF_LZWCompFunc;
    std::int32_t width = 0;
    std::int32_t height = 0;
    for (const TQmBitmap* frame : frames) {
        width = std::max(width, frame->Width());
        height = std::max(height, frame->Height());
    }
    if (encode == nullptr || frames.empty() || width < 1 || height < 1 || width > 65535 ||
        height > 65535 || frames[0]->Params() == nullptr) {
        progress.Abort();
        return;
    }
    std::vector<std::uint8_t> header = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0};
    PutLE16(header.data() + 6, static_cast<std::uint32_t>(width));
    PutLE16(header.data() + 8, static_cast<std::uint32_t>(height));
    WriteAll(stream, header, progress);
    WriteAll(stream, LoopExtension(frames[0]->Params()->GIF_LoopCount), progress);
    for (const TQmBitmap* frame : frames) {
        if (frame->Params() == nullptr) {
            progress.Abort();
            return;
        }
    }
    const std::vector<bool> drawnOver = DrawnOver(frames);
    for (std::size_t i = 0; i < frames.size() && !progress.IsAborting(); ++i) {
        const TQmBitmap* previous = drawnOver[i] ? frames[i - 1] : nullptr;
        if (!WriteFrame(stream, previous, *frames[i], DisposalOf(frames, drawnOver, i), encode,
                        progress)) {
            progress.Abort();
            return;
        }
        ReportProgress(progress, static_cast<int>(100 * (i + 1) / frames.size()));
    }
    WriteAll(stream, CommentsAndTrailer(*frames[0]->Params()), progress);
}

}  // namespace quillmere
