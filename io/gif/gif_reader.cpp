/*
 * Decodes GIF files held whole in memory. ParseFile walks the block structure once, recording each
 * image's descriptor, colour table, graphic control values and the place of its LZW data, without
 * decoding. FrameSizeProblem and the screen checks in Composite reject sizes the data cannot
 * describe before any pixel buffer is allocated. A single image, or one read raw, is decoded by
 * DecodeIndices and stored by StoreImage. Otherwise Composite draws the images in order on a
 * TGifCanvas, applying each previous image's disposal, and hands the screen after each image to a
 * sink that keeps one screen or every screen.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/global_settings.h"
#include "io/byte_order.h"
#include "io/file_types.h"
#include "io/gif/gif.h"
#include "io/limits.h"

namespace quillmere {

namespace {

/// Where one image of the file lies and how it is to be shown.
struct TGifFrame {
    // Offset of the image on the logical screen, taken from the image descriptor.
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool Interlaced = false;
    std::vector<TRGB> LocalTable;
    std::size_t DataOffset = 0;  // the LZW code size byte
    std::size_t DataBytes = 0;   // up to and including the zero block
    // From the graphic control extension before the image.
    std::int32_t Disposal = 0;
    bool Transparent = false;
    std::int32_t TransparentIndex = 0;
    // In hundredths of a second, as the GIF89a graphic control extension stores it.
    std::int32_t Delay = 0;
};

/// The file's structure: the logical screen and every image, found without decoding any.
struct TGifFile {
    std::int32_t ScreenWidth = 0;
    std::int32_t ScreenHeight = 0;
    // Index into GlobalTable. EntryOf gives a default TRGB when the index lies beyond the table.
    std::int32_t BackgroundIndex = 0;
    // The header's aspect byte, kept raw for GIF_Ratio.
    std::int32_t Ratio = 0;
    std::vector<TRGB> GlobalTable;
    std::vector<TGifFrame> Frames;
    // One entry per printable sub-block of a comment extension, so a long comment arrives in
    // pieces of at most 255 bytes.
    std::vector<std::string> Comments;
    /// Repeats of the animation from its looping extension (0 endless), -1 without one.
    std::int32_t LoopCount = -1;
};

// Reads entries * 3 bytes and passes each triple's bytes to TRGB in reverse order. A short read
// sets ok to false but still answers a table of full length, whose missing entries are default
// TRGBs. A size field of 2 gives 2 << 2 = 8 entries from 24 bytes.
std::vector<TRGB> ReadTable(TQmByteSource& source, std::int32_t entries, bool& ok) {
    const std::span<const std::uint8_t> bytes =
        source.ReadUpTo(static_cast<std::size_t>(entries) * 3);
    ok = bytes.size() == static_cast<std::size_t>(entries) * 3;
    std::vector<TRGB> table(static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < bytes.size() / 3; ++i) {
        table[i] = TRGB{bytes[i * 3 + 2], bytes[i * 3 + 1], bytes[i * 3]};
    }
    return table;
}

/// Moves past data sub-blocks up to the zero block; the blocks' bytes go to `collect` when given.
/// False when the data ends first.
bool SkipSubBlocks(TQmByteSource& source, std::vector<std::vector<std::uint8_t>>* collect) {
    // Each sub-block is a length byte followed by that many bytes; a zero length ends the
    // sequence.
    std::uint8_t length = 0;
    while (source.ReadByte(length)) {
        if (length == 0) {
            return true;
        }
        const std::span<const std::uint8_t> block = source.ReadUpTo(length);
        // A block cut short by the end of the data ends the walk with false, and its partial bytes
        // are not collected.
        if (block.size() != length) {
            return false;
        }
        if (collect != nullptr) {
            collect->emplace_back(block.begin(), block.end());
        }
    }
    return false;
}

bool IsPrintableText(const std::vector<std::uint8_t>& text) {
    return std::all_of(text.begin(), text.end(), [](std::uint8_t c) {
        // Every byte from 0x20 up counts, high bytes included, plus tab, CR and LF. A block
        // holding any other control byte is dropped whole.
        return c >= 0x20 || c == '\t' || c == '\r' || c == '\n';
    });
}

void ReadExtension(TQmByteSource& source, TGifFrame& pending, TGifFile& file) {
    std::uint8_t label = 0;
    if (!source.ReadByte(label)) {
        return;
    }
    // Graphic control: byte 0 holds the disposal and the transparency flag, bytes 1 and 2 the
    // little-endian delay, and byte 3 the transparent index. The values go into `pending`, the
    // image not yet read, so the last complete one wins when several precede an image. A block
    // shorter than 4 bytes changes nothing.
    if (label == 0xF9) {
        std::vector<std::vector<std::uint8_t>> blocks;
        SkipSubBlocks(source, &blocks);
        if (!blocks.empty() && blocks[0].size() >= 4) {
            const std::vector<std::uint8_t>& control = blocks[0];
            pending.Disposal = (control[0] >> 2) & 7;
            pending.Transparent = (control[0] & 1) != 0;
            pending.Delay = GetLE16(control.data() + 1);
            pending.TransparentIndex = control[3];
        }
    } else if (label == 0xFE) {
        std::vector<std::vector<std::uint8_t>> blocks;
        SkipSubBlocks(source, &blocks);
        for (const auto& block : blocks) {
            if (IsPrintableText(block)) {
                file.Comments.emplace_back(block.begin(), block.end());
            }
        }
    } else if (label == 0xFF) {
        std::vector<std::vector<std::uint8_t>> blocks;
        SkipSubBlocks(source, &blocks);
        // The looping extension: "NETSCAPE2.0" (or "ANIMEXTS1.0"), then 1 and the repeat count.
        const auto isLoopName = [](const std::vector<std::uint8_t>& name) {
            const std::string text(name.begin(), name.end());
            return text == "NETSCAPE2.0" || text == "ANIMEXTS1.0";
        };
        // Only the first looping extension counts, because LoopCount stays -1 until it is set. For
        // example, a second block of 1, 5, 0 gives a count of 5.
        if (blocks.size() >= 2 && isLoopName(blocks[0]) && blocks[1].size() >= 3 &&
            blocks[1][0] == 1 && file.LoopCount < 0) {
            file.LoopCount = GetLE16(blocks[1].data() + 1);
        }
    } else {
        // Any other extension is stepped over unread.
        SkipSubBlocks(source, nullptr);
    }
}

/// Reads an image descriptor and its local table, and steps over its data. False when the file
/// ends inside the descriptor or table.
bool ReadImage(TQmByteSource& source, TGifFrame& frame) {
    // Nine bytes: left, top, width and height as little-endian 16-bit values, then the packed
    // byte.
    const std::span<const std::uint8_t> descriptor = source.ReadUpTo(9);
    if (descriptor.size() != 9) {
        return false;
    }
    frame.Left = GetLE16(descriptor.data());
    frame.Top = GetLE16(descriptor.data() + 2);
    frame.Width = GetLE16(descriptor.data() + 4);
    frame.Height = GetLE16(descriptor.data() + 6);
    const std::uint8_t packed = descriptor[8];
    frame.Interlaced = (packed & 0x40) != 0;
    // Bit 7 flags a local table of 2 << (bits 0 to 2) entries, which is 2 to 256.
    if ((packed & 0x80) != 0) {
        bool ok = false;
        frame.LocalTable = ReadTable(source, 2 << (packed & 7), ok);
        if (!ok) {
            return false;
        }
    }
    // The data start at the code size byte. The results of that read and of the sub-block walk are
    // not used, so data that end early still give a frame whose DataBytes reach the end of the
    // data; FrameSizeProblem and the decoder judge it from there.
    frame.DataOffset = source.Position();
    std::uint8_t codeSize = 0;
    source.ReadByte(codeSize);
    SkipSubBlocks(source, nullptr);
    frame.DataBytes = source.Position() - frame.DataOffset;
    return true;
}

/// Walks the blocks of the file; nothing when its header is not a GIF's.
std::optional<TGifFile> ParseFile(std::span<const std::uint8_t> data) {
    // The 13 bytes are the 6 of signature and version plus the 7 of the logical screen descriptor.
    // Only the first three bytes are compared, so any version passes.
    if (data.size() < 13 || std::memcmp(data.data(), "GIF", 3) != 0) {
        return std::nullopt;
    }
    TGifFile file;
    file.ScreenWidth = GetLE16(data.data() + 6);
    file.ScreenHeight = GetLE16(data.data() + 8);
    const std::uint8_t packed = data[10];
    file.BackgroundIndex = data[11];
    file.Ratio = data[12];
    TQmByteSource source(data);
    source.Seek(13);
    // A short global table is kept, with default entries for the missing part.
    if ((packed & 0x80) != 0) {
        bool ok = false;
        file.GlobalTable = ReadTable(source, 2 << (packed & 7), ok);
    }
    // `pending` gathers control extension values until an image descriptor takes them. It is reset
    // after each image, so the values apply to that image only.
    TGifFrame pending;
    std::uint8_t introducer = 0;
    // The walk ends at the trailer byte 0x3B or at the end of the data. A damaged image descriptor
    // also ends it, but the images found before are kept.
    while (source.ReadByte(introducer) && introducer != 0x3B) {
        if (introducer == 0x21) {
            ReadExtension(source, pending, file);
        } else if (introducer == 0x2C) {
            if (!ReadImage(source, pending)) {
                break;
            }
            file.Frames.push_back(std::move(pending));
            pending = TGifFrame{};
        }
        // Stray bytes between blocks are skipped, as other readers do.
    }
    return file;
}

/// The colour table an image is shown with; a file without any gets a grey ramp.
std::vector<TRGB> TableOf(const TGifFrame& frame, const TGifFile& file) {
    if (!frame.LocalTable.empty()) {
        return frame.LocalTable;
    }
    if (!file.GlobalTable.empty()) {
        return file.GlobalTable;
    }
    std::vector<TRGB> ramp(256);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        ramp[i] = TRGB{level, level, level};
    }
    return ramp;
}

TRGB EntryOf(const std::vector<TRGB>& table, std::int32_t index) {
    return std::cmp_less(index, table.size()) ? table[static_cast<std::size_t>(index)] : TRGB{};
}

/// Why an image cannot be decoded from its data: no pixels, or more than its LZW data can
/// describe. Images of huge sides need some data after their descriptor: smaller files claiming
/// them are damaged or hostile.
std::optional<TLoadFailure> FrameSizeProblem(std::span<const std::uint8_t> data,
                                             const TGifFrame& frame) {
    // The sides come from 16-bit fields, so their product, at most 65535 * 65535, is computed in
    // 64 bits.
    const std::uint64_t pixels = std::uint64_t{static_cast<std::uint32_t>(frame.Width)} *
                                 static_cast<std::uint32_t>(frame.Height);
    if (pixels == 0) {
        return TLoadFailure{lfOther, {"LoadImageWithoutPixels", "an image without pixels"}};
    }
    if (auto overBudget = OverPixelBudget(frame.Width, frame.Height, ImageOverPixelBudget)) {
        return overBudget;
    }
    // Two limits apply. The pixel count may not exceed what MaxGifPixelsFor allows for the image's
    // own data bytes. An image with a side of at least GifHugeSide also needs GifHugeImageMinData
    // bytes from its data start to the end of the file.
    const bool huge = frame.Width >= limits::GifHugeSide || frame.Height >= limits::GifHugeSide;
    if (pixels > MaxGifPixelsFor(frame.DataBytes) ||
        (huge && std::cmp_less(data.size() - frame.DataOffset, limits::GifHugeImageMinData))) {
        return TLoadFailure{
            lfTooLarge,
            {"LoadLzwDataTooSmall",
             "%1 x %2 pixels from %3 bytes of LZW data, more than they can describe"},
            {std::to_string(frame.Width), std::to_string(frame.Height),
             std::to_string(frame.DataBytes)}};
    }
    return std::nullopt;
}

/// Decodes the indices of one image; nothing, and the failure, when the image is too large for
/// its data or the decoder could not start.
std::optional<std::vector<std::uint8_t>> DecodeIndices(std::span<const std::uint8_t> data,
                                                       const TGifFrame& frame,
                                                       TQmGIFLZWDecompFunc decode,
                                                       TLoadFailure& failure) {
    if (auto problem = FrameSizeProblem(data, frame)) {
        failure = std::move(*problem);
        return std::nullopt;
    }
    // Zero-filled, so pixels the decoder does not reach keep index 0.
    std::vector<std::uint8_t> indices(
        static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height), 0);
    // The decoder sees only this image's bytes, from the code size byte through the zero block.
    TQmByteSource source(data.subspan(frame.DataOffset, frame.DataBytes));
    const TQmDecodeResult result =
        decode(source, frame.Height, frame.Width, indices, frame.Interlaced);
    // Only a decoder that consumed nothing fails here; partial data still give an image.
    if (result.Consumed == 0) {
        failure = {lfOther, {"LoadLzwNoStart", "the LZW data of an image do not start"}};
        return std::nullopt;
    }
    return indices;
}

bool IsBlackWhite(const std::vector<TRGB>& table) {
    return table.size() == 2 && table[0] == TRGB{0, 0, 0} && table[1] == TRGB{255, 255, 255};
}

/// The image as decoded: its pixels in the bitmap, its transparency as an alpha channel.
bool StoreImage(const std::vector<std::uint8_t>& indices, const TGifFrame& frame,
                const std::vector<TRGB>& table, bool native, TQmBitmap& bitmap) {
    // A table of exactly black then white becomes one bit per pixel. Otherwise NativePixelFormat
    // keeps the indices with a palette, and without it they are expanded to 24-bit RGB through the
    // table.
    const TQmPixelFormat format = IsBlackWhite(table) ? qm1g : native ? qm8p : qm24RGB;
    if (!bitmap.Allocate(frame.Width, frame.Height, format)) {
        return false;
    }
    const auto width = static_cast<std::size_t>(frame.Width);
    for (std::int32_t y = 0; y < frame.Height; ++y) {
        const std::uint8_t* in = indices.data() + static_cast<std::size_t>(y) * width;
        std::uint8_t* row = bitmap.RowPointer(y);
        if (format == qm1g) {
            // The row is cleared, then bit 0 of each index is set, most significant bit first. For
            // example, x = 10 lands in byte 1 with mask 1 << 5, which is 0x20.
            std::memset(row, 0, static_cast<std::size_t>((width + 7) / 8));
            for (std::size_t x = 0; x < width; ++x) {
                row[x >> 3] =
                    static_cast<std::uint8_t>(row[x >> 3] | ((in[x] & 1) << (7 - (x & 7))));
            }
        } else if (format == qm8p) {
            std::memcpy(row, in, width);
        } else {
            auto* rgb = reinterpret_cast<TRGB*>(row);
            for (std::size_t x = 0; x < width; ++x) {
                rgb[x] = EntryOf(table, in[x]);
            }
        }
    }
    if (format == qm8p) {
        std::vector<TRGB>& palette = bitmap.PaletteBuffer();
        // Copies no more entries than both the table and the bitmap's palette hold.
        std::copy_n(table.begin(), std::min(table.size(), palette.size()), palette.begin());
    }
    // Drops any alpha channel left from an earlier use of the bitmap before transparency is
    // decided afresh.
    bitmap.RemoveAlphaChannel(false, 0);
    // An alpha channel is created only when the transparent index actually occurs in the image.
    // Pixels of that index get 0 and all others 255.
    if (frame.Transparent &&
        std::find(indices.begin(), indices.end(), frame.TransparentIndex) != indices.end()) {
        TQmBitmap& alpha = bitmap.AlphaChannel();
        for (std::int32_t y = 0; y < frame.Height; ++y) {
            const std::uint8_t* in = indices.data() + static_cast<std::size_t>(y) * width;
            std::uint8_t* row = alpha.RowPointer(y);
            for (std::size_t x = 0; x < width; ++x) {
                row[x] = in[x] == frame.TransparentIndex ? 0 : 255;
            }
        }
    }
    return true;
}

/// The logical screen that the images of an animation are drawn on.
class TGifCanvas {
  public:
    // Every pixel starts as the background colour and fully transparent, so areas no image covers
    // stay see-through.
    TGifCanvas(std::int32_t width, std::int32_t height, TRGB background)
        : fWidth(width),
          fHeight(height),
          fBackground(background),
          fPixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background),
          fAlpha(fPixels.size(), 0) {}

    /// Grows to at least this size, anchored top-left, the new area background and transparent.
    void EnsureSize(std::int32_t width, std::int32_t height) {
        if (width <= fWidth && height <= fHeight) {
            return;
        }
        // Each old row keeps its x and y. The added right and bottom parts keep the new canvas's
        // transparent background.
        TGifCanvas larger(std::max(width, fWidth), std::max(height, fHeight), fBackground);
        for (std::int32_t y = 0; y < fHeight; ++y) {
            std::copy_n(&fPixels[Index(0, y)], fWidth, &larger.fPixels[larger.Index(0, y)]);
            std::copy_n(&fAlpha[Index(0, y)], fWidth, &larger.fAlpha[larger.Index(0, y)]);
        }
        *this = std::move(larger);
    }

    // Used for disposal to background: the previous image's visible area goes back to the
    // background colour with alpha 0.
    void ClearRect(const TGifFrame& frame) {
        ForEachVisible(frame, [&](std::size_t at, std::size_t) {
            fPixels[at] = fBackground;
            fAlpha[at] = 0;
        });
    }

    void Draw(const TGifFrame& frame, const std::vector<std::uint8_t>& indices,
              const std::vector<TRGB>& table) {
        ForEachVisible(frame, [&](std::size_t at, std::size_t source) {
            const std::uint8_t index = indices[source];
            // Pixels of the transparent index leave the canvas as it was, so earlier images show
            // through; all other pixels become opaque.
            if (frame.Transparent && index == frame.TransparentIndex) {
                return;
            }
            fPixels[at] = EntryOf(table, index);
            fAlpha[at] = 255;
        });
    }

    std::int32_t Width() const { return fWidth; }
    std::int32_t Height() const { return fHeight; }

    bool StoreIn(TQmBitmap& bitmap) const {
        if (!bitmap.Allocate(fWidth, fHeight, qm24RGB)) {
            return false;
        }
        bitmap.RemoveAlphaChannel(false, 0);
        for (std::int32_t y = 0; y < fHeight; ++y) {
            std::memcpy(bitmap.RowPointer(y), &fPixels[Index(0, y)],
                        static_cast<std::size_t>(fWidth) * sizeof(TRGB));
        }
        // An alpha channel is added only when some canvas pixel is not fully opaque.
        if (std::any_of(fAlpha.begin(), fAlpha.end(), [](std::uint8_t a) { return a != 255; })) {
            TQmBitmap& alpha = bitmap.AlphaChannel();
            for (std::int32_t y = 0; y < fHeight; ++y) {
                std::memcpy(alpha.RowPointer(y), &fAlpha[Index(0, y)],
                            static_cast<std::size_t>(fWidth));
            }
        }
        return true;
    }

  private:
    // Row-major, with fWidth pixels per row.
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(fWidth) +
               static_cast<std::size_t>(x);
    }

    /// Calls `visit` (canvas index, image index) for the pixels of the image inside the canvas.
    template <typename TVisit>
    void ForEachVisible(const TGifFrame& frame, TVisit visit) {
        // Clips at the right and bottom edges. For example, on a canvas 100 wide, an image at Left
        // 90 with Width 20 has only columns 90 to 99 visited. Canvas x = 95 reads image column 5
        // of its row.
        const std::int32_t right = std::min(fWidth, frame.Left + frame.Width);
        const std::int32_t bottom = std::min(fHeight, frame.Top + frame.Height);
        for (std::int32_t y = frame.Top; y < bottom; ++y) {
            for (std::int32_t x = frame.Left; x < right; ++x) {
                visit(Index(x, y), static_cast<std::size_t>(y - frame.Top) *
                                           static_cast<std::size_t>(frame.Width) +
                                       static_cast<std::size_t>(x - frame.Left));
            }
        }
    }

    std::int32_t fWidth;
    std::int32_t fHeight;
    TRGB fBackground;
    std::vector<TRGB> fPixels;
    std::vector<std::uint8_t> fAlpha;
};

/// Called with each image's index and the screen after drawing it; false ends the compositing
/// with `failure` already set.
using TFrameSink = std::function<bool(std::size_t index, const TGifCanvas& canvas)>;

/// Draws images 0 to `last` in turn, each after the disposal of the one before, and shows the
/// screen after each to `sink`. A cancel request stops it between images.
bool Composite(std::span<const std::uint8_t> data, const TGifFile& file, std::size_t last,
               TRGB background, TQmGIFLZWDecompFunc decode, const std::atomic<bool>* cancelRequest,
               const TFrameSink& sink, TLoadFailure& failure) {
    // The screen holds no more pixels than the images' data could describe, plus some room:
    // a tiny file cannot ask for a giant canvas.
    std::uint64_t coverable = 0;
    // Sums the most pixels each image's data could describe, for images 0 to `last` only.
    for (std::size_t i = 0; i <= last; ++i) {
        coverable += MaxGifPixelsFor(file.Frames[i].DataBytes);
    }
    const std::uint64_t screen = std::uint64_t{static_cast<std::uint32_t>(file.ScreenWidth)} *
                                 static_cast<std::uint32_t>(file.ScreenHeight);
    // The screen may hold as many pixels as that sum or AlwaysAllowedPixels, whichever is larger.
    if (screen > std::max<std::uint64_t>(coverable, limits::AlwaysAllowedPixels())) {
        failure = {lfTooLarge,
                   {"LoadGifScreenTooLarge",
                    "a screen of %1 x %2 pixels, more than the images' data can cover"},
                   {std::to_string(file.ScreenWidth), std::to_string(file.ScreenHeight)}};
        return false;
    }
    // Every image drawn must be one its data can describe before the canvas is allocated: the
    // canvas takes the first image's size, and a few bytes may claim thousands of pixels a side.
    for (std::size_t i = 0; i <= last; ++i) {
        if (auto problem = FrameSizeProblem(data, file.Frames[i])) {
            failure = std::move(*problem);
            return false;
        }
    }
    // The canvas grows to the largest image drawn on it; all of it must fit the pixel budget
    // before the first pixel is allocated.
    std::int32_t canvasWidth = file.ScreenWidth;
    std::int32_t canvasHeight = file.ScreenHeight;
    for (std::size_t i = 0; i <= last; ++i) {
        canvasWidth = std::max(canvasWidth, file.Frames[i].Width);
        canvasHeight = std::max(canvasHeight, file.Frames[i].Height);
    }
    if (auto overBudget = OverPixelBudget(canvasWidth, canvasHeight, CanvasOverPixelBudget)) {
        failure = std::move(*overBudget);
        return false;
    }
    // The canvas starts at the screen size, enlarged to fit the first image; EnsureSize grows it
    // later when needed.
    TGifCanvas canvas(std::max(file.ScreenWidth, file.Frames[0].Width),
                      std::max(file.ScreenHeight, file.Frames[0].Height), background);
    std::optional<TGifCanvas> saved;
    for (std::size_t i = 0; i <= last; ++i) {
        if (CancelRequested(cancelRequest)) {
            failure = CancelledFailure();
            return false;
        }
        const TGifFrame& frame = file.Frames[i];
        // The previous image's disposal takes effect before this image is drawn. Restore-previous
        // returns to the copy saved before that image, when one was saved. Draw-background clears
        // that image's area. Any other value leaves the canvas as it is.
        if (i > 0) {
            const TGifFrame& previous = file.Frames[i - 1];
            if (previous.Disposal == qmGIF_RestorePrev && saved) {
                canvas = *saved;
            } else if (previous.Disposal == qmGIF_DrawBackground) {
                canvas.ClearRect(previous);
            }
        }
        const std::optional<std::vector<std::uint8_t>> indices =
            DecodeIndices(data, frame, decode, failure);
        if (!indices) {
            return false;
        }
        // Grows by the image's size alone, not its offset; parts beyond the canvas are clipped
        // when drawn.
        canvas.EnsureSize(frame.Width, frame.Height);
        // Saved before drawing, so a later restore undoes exactly this image.
        if (frame.Disposal == qmGIF_RestorePrev) {
            saved = canvas;
        }
        canvas.Draw(frame, *indices, TableOf(frame, file));
        // The sink sees the screen after every image up to `last`, not only after the last one.
        if (!sink(i, canvas)) {
            return false;
        }
    }
    return true;
}

/// A sink that keeps the screen after image `wanted` in `bitmap`.
TFrameSink StoreFrame(std::size_t wanted, TQmBitmap& bitmap, TLoadFailure& failure) {
    // Images before `wanted` pass through untouched. Only the wanted screen is copied, and if that
    // allocation fails the failure reports the memory needed.
    return [wanted, &bitmap, &failure](std::size_t index, const TGifCanvas& canvas) {
        if (index != wanted || canvas.StoreIn(bitmap)) {
            return true;
        }
        failure = NoMemoryFor(canvas.Width(), canvas.Height());
        return false;
    };
}

std::vector<std::uint8_t> ReadRest(TQmStream& stream) {
    // Reads everything from the stream's position to its end. A position past the end gives zero
    // bytes, and the vector is cut to the count Read returned.
    const std::int64_t available = std::max<std::int64_t>(0, stream.Size() - stream.Position());
    std::vector<std::uint8_t> data(static_cast<std::size_t>(available));
    data.resize(static_cast<std::size_t>(stream.Read(data.data(), available)));
    return data;
}

void FillParams(const TGifFile& file, const TGifFrame& frame, const std::vector<TRGB>& table,
                std::span<const std::uint8_t> data, TQmIOParams& params) {
    // The first 6 header bytes, the signature and version; ParseFile has already required 13
    // bytes.
    params.GIF_Version.assign(reinterpret_cast<const char*>(data.data()), 6);
    params.GIF_WinWidth = file.ScreenWidth;
    params.GIF_WinHeight = file.ScreenHeight;
    params.GIF_Ratio = file.Ratio;
    // The background colour comes from the global table only, even when the image has a local
    // table.
    params.GIF_Background = EntryOf(file.GlobalTable, file.BackgroundIndex);
    params.GIF_Comments = file.Comments;
    params.GIF_LoopCount = file.LoopCount;
    params.SetDpiX(QmGlobalSettings().DefaultDPIX);
    params.SetDpiY(QmGlobalSettings().DefaultDPIY);
    params.SamplesPerPixel = 1;
    params.GIF_XPos = frame.Left;
    params.GIF_YPos = frame.Top;
    params.GIF_DelayTime = frame.Delay;
    params.GIF_FlagTranspColor = frame.Transparent;
    params.GIF_TranspColor = EntryOf(table, frame.TransparentIndex);
    params.GIF_Interlaced = frame.Interlaced;
    params.GIF_Action = static_cast<TQmGIFAction>(frame.Disposal & 3);
    params.ColorMap = table;
    params.ColorMapCount = static_cast<std::int32_t>(table.size());
    // Finds the smallest bit count whose power of two holds the table, at most 8. A table of 2
    // entries gives 1, 5 entries give 3, and 256 give 8.
    std::int32_t bits = 1;
    while (bits < 8 && (1 << bits) < params.ColorMapCount) {
        ++bits;
    }
    params.BitsPerSample = bits;
    const auto count = static_cast<std::int32_t>(file.Frames.size());
    params.ImageCount = count;
    params.GIF_ImageCount = count;
}

void ReportProgress(const TProgressRec& progress, int percent) {
    if (progress.fOnProgress) {
        progress.fOnProgress(percent);
    }
}

}  // namespace

std::int32_t ReadGIFStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                           const TProgressRec& progress) {
    ReportProgress(progress, 0);
    const std::vector<std::uint8_t> data = ReadRest(stream);
    const std::optional<TGifFile> file = ParseFile(data);
    if (!file) {
        // ParseFile fails only on size or signature, so a file that starts with "GIF" was cut
        // short within its header.
        const bool signature = data.size() >= 3 && std::memcmp(data.data(), "GIF", 3) == 0;
        progress.Fail(
            signature
                ? TLoadFailure{lfCutShort, {"LoadGifHeaderEndsEarly", "the GIF header ends early"}}
                : TLoadFailure{lfNotThisType, NoSignature, {"GIF"}});
        return 0;
    }
    const auto count = static_cast<std::int32_t>(file->Frames.size());
    params.ImageCount = count;
    params.GIF_ImageCount = count;
    // A decoder given in the parameters takes precedence over the default one.
    const TQmGIFLZWDecompFunc decode =
        params.GIF_LZWDecompFunc != nullptr ? params.GIF_LZWDecompFunc : DefGIF_LZWDecompFunc;
    // Both image counts are already set, so a caller asking for a missing image, or without a
    // decoder, still learns how many images there are.
    if (params.GIF_ImageIndex < 0 || params.GIF_ImageIndex >= count || decode == nullptr) {
        progress.Fail({lfOther,
                       {"LoadNoSuchImage", "the file holds no image %1"},
                       {std::to_string(params.GIF_ImageIndex + 1)}});
        return count;
    }
    const auto wanted = static_cast<std::size_t>(params.GIF_ImageIndex);
    const TGifFrame& frame = file->Frames[wanted];
    const std::vector<TRGB> table = TableOf(frame, *file);
    FillParams(*file, frame, table, data, params);
    ReportProgress(progress, 30);
    bool stored = false;
    TLoadFailure failure;
    // With several images, those up to the wanted one are composited, because each may draw only
    // part of the screen. The result is the whole screen, so the position becomes 0 and the action
    // draw-background.
    if (count >= 2 && !params.GIF_RAWLoad) {
        stored = Composite(data, *file, wanted, params.GIF_Background, decode,
                           progress.CancelRequest, StoreFrame(wanted, bitmap, failure), failure);
        // A black-and-white table turns the composited RGB screen into one bit per pixel.
        if (stored && IsBlackWhite(table)) {
            bitmap.SetPixelFormat(qm1g);
        }
        params.GIF_Action = qmGIF_DrawBackground;
        params.GIF_XPos = 0;
        params.GIF_YPos = 0;
    } else {
        const std::optional<std::vector<std::uint8_t>> indices =
            DecodeIndices(data, frame, decode, failure);
        ReportProgress(progress, 70);
        // The one image decodes in one call of the exchangeable decoder; the request is
        // honoured before the pixels are stored.
        if (indices && progress.IsAborting()) {
            return count;
        }
        stored = indices && StoreImage(*indices, frame, table, params.NativePixelFormat, bitmap);
        if (indices && !stored) {
            failure = NoMemoryFor(frame.Width, frame.Height);
        }
    }
    if (!stored) {
        progress.Fail(std::move(failure));
        return count;
    }
    params.Width = bitmap.Width();
    params.Height = bitmap.Height();
    params.OriginalWidth = bitmap.Width();
    params.OriginalHeight = bitmap.Height();
    ReportProgress(progress, 100);
    return count;
}

bool ReadGIFFrames(TQmStream& stream, const std::atomic<bool>* cancelRequest,
                   std::vector<std::unique_ptr<TQmBitmap>>& frames, TLoadFailure& failure) {
    frames.clear();
    const std::vector<std::uint8_t> data = ReadRest(stream);
    const std::optional<TGifFile> file = ParseFile(data);
    if (!file || file->Frames.empty() || DefGIF_LZWDecompFunc == nullptr) {
        failure = {lfCutShort, {"LoadGifDamaged", "the GIF structure is damaged"}};
        return false;
    }
    // Every screen is kept, so memory is estimated as the first canvas size times the image count.
    // For example, a 500 x 400 screen with 100 images gives 20,000,000 pixels to compare with
    // MaxSequencePixels.
    const std::int64_t screen = std::int64_t{std::max(file->ScreenWidth, file->Frames[0].Width)} *
                                std::max(file->ScreenHeight, file->Frames[0].Height);
    const auto count = static_cast<std::int64_t>(file->Frames.size());
    if (screen * count > limits::MaxSequencePixels().Value) {
        failure = {lfTooLarge,
                   {"LoadGifSequenceTooLarge", "%1 images of %2 pixels, more than %3 (%4)"},
                   {std::to_string(count), std::to_string(screen), limits::MaxSequencePixels().Name,
                    std::to_string(limits::MaxSequencePixels().Value)}};
        return false;
    }
    const TRGB background = EntryOf(file->GlobalTable, file->BackgroundIndex);
    // Each screen becomes a new bitmap with its own parameters, which describe the image drawn
    // last at that point.
    const auto keepEach = [&](std::size_t index, const TGifCanvas& canvas) {
        auto frame = std::make_unique<TQmBitmap>();
        frame->SetParamsEnabled(true);
        if (!canvas.StoreIn(*frame)) {
            failure = NoMemoryFor(canvas.Width(), canvas.Height());
            return false;
        }
        const TGifFrame& source = file->Frames[index];
        TQmIOParams& params = *frame->Params();
        FillParams(*file, source, TableOf(source, *file), data, params);
        // The frame is the whole screen as a viewer shows it at this point of the animation.
        params.GIF_XPos = 0;
        params.GIF_YPos = 0;
        params.FileType = qmftGIF;
        params.Width = canvas.Width();
        params.Height = canvas.Height();
        frame->SetFileType(qmftGIF);
        frames.push_back(std::move(frame));
        return true;
    };
    // Composites through the last image with the default decoder, stopping at the first failure or
    // cancel request.
    return Composite(data, *file, file->Frames.size() - 1, background, DefGIF_LZWDecompFunc,
                     cancelRequest, keepEach, failure);
}

}  // namespace quillmere
