/*
 * Writes one image as a BMP file at the stream's current position. WriteImage first settles the
 * header fields from the parameters (ChooseLayout), then decides which bitmap the rows come from
 * and which palette they use (PlanRows). It writes a placeholder file header, an information
 * header with a zero image size, the palette, and the rows bottom-up through one of four row
 * writers. Only when no abort was raised does it seek back to write the real file size, pixel
 * offset and image size. A short write raises the abort through TBmpOutput, which stops the row
 * loop and the header completion.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "image/global_settings.h"
#include "image/quantizer.h"
#include "io/bmp/bmp.h"
#include "io/bmp/bmp_rle.h"
#include "io/byte_order.h"
#include "io/opaque_copy.h"

namespace quillmere {

namespace {

/// The stream the writer fills: remembers that a write fell short, as the headers must then not
/// be completed.
class TBmpOutput {
  public:
    TBmpOutput(TQmStream& stream, const TProgressRec& progress)
        : fStream(stream), fProgress(progress) {}

    // A write of fewer bytes than asked raises the abort on the progress record instead of
    // returning a status; callers learn of it through IsAborting.
    void Write(const void* data, std::size_t count) {
        const auto wanted = static_cast<std::int64_t>(count);
        if (fStream.Write(data, wanted) != wanted) {
            fProgress.Abort();
        }
    }
    void Write(const std::vector<std::uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
    std::int64_t Position() const { return fStream.Position(); }
    void Seek(std::int64_t position) { fStream.Seek(position); }

  private:
    TQmStream& fStream;
    const TProgressRec& fProgress;
};

/// The header fields settled before the pixels are written.
struct TBmpLayout {
    // Bits per pixel in the file: 1, 4 or 8 with a palette, 24 or 32 without.
    std::int32_t BitCount = 24;
    bool Core = false;  // 12-byte OS/2 header with 3-byte palette entries
    // 12 for OS/2 v1, 64 for OS/2 v2 (bytes past the 40 written stay zero), else 40.
    std::uint32_t InfoSize = 40;
    std::uint32_t Compression = 0;
};

// Explicit 1 or 4 bits win; any other one-sample request gives 8 bits, and several samples give 32
// bits when the image has alpha, else 24. For example, BitsPerSample 8 with 3 samples and no alpha
// gives 24.
std::int32_t OutputBitCount(const TQmBitmap& image, const TQmIOParams& params) {
    if (params.BitsPerSample == 1 || params.BitsPerSample == 4) {
        return params.BitsPerSample;
    }
    if (params.SamplesPerPixel == 1) {
        return 8;
    }
    return image.HasAlphaChannel() ? 32 : 24;
}

TBmpLayout ChooseLayout(const TQmBitmap& image, const TQmIOParams& params) {
    TBmpLayout layout;
    layout.BitCount = OutputBitCount(image, params);
    layout.Core = params.BMP_Version == qmBMP_BMOS2V1;
    // Any version other than the two OS/2 ones gets the 40-byte header.
    layout.InfoSize = layout.Core ? 12 : params.BMP_Version == qmBMP_BMOS2V2 ? 64 : 40;
    // RLE is used only with the larger headers and only for 4 and 8 bits; 1, 24 and 32 bits stay
    // uncompressed even when RLE is requested.
    if (!layout.Core && params.BMP_Compression == qmBMP_RLE) {
        layout.Compression = layout.BitCount == 4   ? BI_RLE4
                             : layout.BitCount == 8 ? BI_RLE8
                                                    : BI_RGB;
    }
    return layout;
}

// Each file row is padded to whole 32-bit words: width 5 at 4 bits is 20 bits, rounded up to 32,
// so 4 bytes; width 10 at 24 bits is 240 bits, so 32 bytes. The 64-bit product keeps wide rows
// from overflowing.
std::int64_t FileRowLen(std::int32_t width, std::int32_t bitCount) {
    return (std::int64_t{width} * bitCount + 31) / 32 * 4;
}

// Dots per inch to dots per metre, rounded: 72 dpi gives 2834.6, stored as 2835.
std::uint32_t PixelsPerMeter(std::int32_t dpi) {
    return static_cast<std::uint32_t>(std::lround(dpi / 2.54 * 100));
}

/// The information header; the bit count is known, the image data size is filled in at the end.
std::vector<std::uint8_t> InfoHeader(const TQmBitmap& image, const TQmIOParams& params,
                                     const TBmpLayout& layout, std::uint32_t imageSize) {
    std::vector<std::uint8_t> bytes(layout.InfoSize, 0);
    PutLE32(bytes.data(), layout.InfoSize);
    // The OS/2 v1 header holds only 16-bit width, height, planes and bit count; WriteImage refuses
    // images wider or taller than 0xFFFF before this is reached.
    if (layout.Core) {
        PutLE16(bytes.data() + 4, static_cast<std::uint32_t>(image.Width()));
        PutLE16(bytes.data() + 6, static_cast<std::uint32_t>(image.Height()));
        PutLE16(bytes.data() + 8, 1);
        PutLE16(bytes.data() + 10, static_cast<std::uint32_t>(layout.BitCount));
        return bytes;
    }
    PutLE32(bytes.data() + 4, static_cast<std::uint32_t>(image.Width()));
    // A positive height marks bottom-up rows, the order ForEachRowBottomUp writes them in.
    PutLE32(bytes.data() + 8, static_cast<std::uint32_t>(image.Height()));
    PutLE16(bytes.data() + 12, 1);
    PutLE16(bytes.data() + 14, static_cast<std::uint32_t>(layout.BitCount));
    PutLE32(bytes.data() + 16, layout.Compression);
    // Zero in the placeholder written before the rows; the second call passes the real byte count.
    PutLE32(bytes.data() + 20, imageSize);
    PutLE32(bytes.data() + 24, PixelsPerMeter(params.DpiX()));
    PutLE32(bytes.data() + 28, PixelsPerMeter(params.DpiY()));
    // Colours used: the full palette size for indexed output (2, 16 or 256), 0 for true colour.
    PutLE32(bytes.data() + 32, layout.BitCount <= 8 ? 1u << layout.BitCount : 0u);
    PutLE32(bytes.data() + 36, std::uint32_t{1} << (layout.BitCount % 32));
    return bytes;
}

// Entries are stored blue, green, red; the larger headers take a fourth zero byte, the OS/2 v1
// header does not.
void WritePalette(TBmpOutput& out, const std::vector<TRGB>& palette, bool core) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(palette.size() * 4);
    for (const TRGB& entry : palette) {
        bytes.insert(bytes.end(), {entry.b, entry.g, entry.r});
        if (!core) {
            bytes.push_back(0);
        }
    }
    out.Write(bytes);
}

/// Calls `writeRow` for image rows Height - 1 up to 0, reporting progress before each and
/// stopping when Aborting is set.
template <typename TWriteRow>
void ForEachRowBottomUp(const TQmBitmap& image, const TProgressRec& progress, TWriteRow writeRow) {
    TRowProgress rowProgress(progress, image.Height());
    for (std::int32_t y = image.Height() - 1; y >= 0; --y) {
        // The count reported is the number of rows already written, starting at 0 for the bottom
        // row.
        rowProgress.Report(image.Height() - 1 - y);
        // Checked before each row, so a short write in the previous row stops the loop.
        if (progress.IsAborting()) {
            return;
        }
        writeRow(y);
    }
}

// --- Palette output (4 and 8 bits) ---------------------------------------------------------

/// How a row of the source becomes a row of palette indices: grey images by a ramp, palette
/// images by their own indices, true-colour images by a palette the quantiser chooses.
class TIndexer {
  public:
    /// `image` is qm8g, qm8p or qm24RGB.
    TIndexer(const TQmBitmap& image, std::int32_t colours)
        : fPalette(static_cast<std::size_t>(colours)) {
        if (image.PixelFormat() == qm8g) {
            UseGreyRamp(colours);
        } else if (image.PixelFormat() == qm8p) {
            UseImagePalette(image, colours);
        } else {
            // The quantiser fills fPalette through the span, which is why it was sized in the
            // initialiser; rows are then mapped pixel by pixel through RGBIndex.
            fQuantizer = std::make_unique<TQmQuantizer>(image, colours, std::span<TRGB>(fPalette));
        }
    }

    const std::vector<TRGB>& Palette() const { return fPalette; }

    // True-colour rows go through the quantiser, reading three bytes per pixel; grey and palette
    // rows go through the 256-entry fMap.
    void IndexRow(const std::uint8_t* row, std::int32_t width, std::uint8_t* indices) const {
        if (fQuantizer) {
            for (std::int32_t x = 0; x < width; ++x) {
                TRGB pixel;
                std::memcpy(&pixel, row + 3 * static_cast<std::ptrdiff_t>(x), 3);
                indices[x] = static_cast<std::uint8_t>(fQuantizer->RGBIndex(pixel));
            }
            return;
        }
        for (std::int32_t x = 0; x < width; ++x) {
            indices[x] = fMap[row[x]];
        }
    }

  private:
    /// Grey v stands for entry trunc(v x n / 256) of the ramp trunc(256 / n x i).
    void UseGreyRamp(std::int32_t colours) {
        // With 16 colours the ramp is 0, 16, ..., 240, and grey 200 maps to 200 x 16 / 256 = 12,
        // level 192; with 256 colours both are the identity.
        for (std::int32_t i = 0; i < colours; ++i) {
            const auto level = static_cast<std::uint8_t>(256 / colours * i);
            fPalette[static_cast<std::size_t>(i)] = TRGB{level, level, level};
        }
        for (int v = 0; v < 256; ++v) {
            fMap[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v * colours / 256);
        }
    }

    /// The image palette as it is; an index beyond the colours the file can hold takes the
    /// nearest of those colours rather than spilling into a neighbouring nibble.
    void UseImagePalette(const TQmBitmap& image, std::int32_t colours) {
        const auto& source = image.PaletteBuffer();
        // Copies only as many entries as both palettes hold; entries past the image palette keep
        // their initial value.
        for (std::size_t i = 0; i < fPalette.size() && i < source.size(); ++i) {
            fPalette[i] = source[i];
        }
        // Runs after the copy because Nearest searches the copied entries; an index with no image
        // palette entry is matched as a default TRGB.
        for (int v = 0; v < 256; ++v) {
            const auto index = static_cast<std::size_t>(v);
            fMap[index] = v < colours ? static_cast<std::uint8_t>(v)
                                      : Nearest(index < source.size() ? source[index] : TRGB{});
        }
    }

    // Sum of absolute channel differences; ties keep the lowest index, as only a strictly smaller
    // distance replaces the best.
    std::uint8_t Nearest(TRGB colour) const {
        std::size_t best = 0;
        int bestDistance = INT32_MAX;
        for (std::size_t i = 0; i < fPalette.size(); ++i) {
            const TRGB& entry = fPalette[i];
            const int distance = std::abs(entry.r - colour.r) + std::abs(entry.g - colour.g) +
                                 std::abs(entry.b - colour.b);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        return static_cast<std::uint8_t>(best);
    }

    std::vector<TRGB> fPalette;
    std::array<std::uint8_t, 256> fMap{};
    std::unique_ptr<TQmQuantizer> fQuantizer;
};

// The row is cleared first so the low nibble of an odd last pixel and the padding are zero; even
// pixels take the high nibble, so {1, 2, 3} packs as 0x12, 0x30.
void PackNibbles(const std::vector<std::uint8_t>& indices, std::vector<std::uint8_t>& row) {
    std::fill(row.begin(), row.end(), 0);
    for (std::size_t x = 0; x < indices.size(); ++x) {
        const auto nibble = static_cast<std::uint8_t>(indices[x] & 0x0F);
        row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | (x % 2 == 0 ? nibble << 4 : nibble));
    }
}

void WriteIndexedRows(TBmpOutput& out, const TQmBitmap& image, const TBmpLayout& layout,
                      const TIndexer& indexer, const TProgressRec& progress) {
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(image.Width()));
    std::vector<std::uint8_t> row(
        static_cast<std::size_t>(FileRowLen(image.Width(), layout.BitCount)));
    std::vector<std::uint8_t> encoded;
    ForEachRowBottomUp(image, progress, [&](std::int32_t y) {
        indexer.IndexRow(image.RowPointer(y), image.Width(), indices.data());
        // RLE rows carry their own end-of-line code and are not padded to 32 bits; uncompressed
        // rows use the padded buffer, whose padding stays zero because only the first width bytes
        // are ever copied.
        if (layout.Compression != BI_RGB) {
            encoded.clear();
            EncodeRLERow(indices, layout.BitCount == 4, encoded);
            out.Write(encoded);
        } else if (layout.BitCount == 8) {
            std::copy(indices.begin(), indices.end(), row.begin());
            out.Write(row);
        } else {
            PackNibbles(indices, row);
            out.Write(row);
        }
    });
    // The end-of-bitmap code 0, 1 follows the last row and is left out when the rows stopped
    // early.
    if (layout.Compression != BI_RGB && !progress.IsAborting()) {
        const std::uint8_t endOfBitmap[2] = {0, 1};
        out.Write(endOfBitmap, 2);
    }
}

// --- 1-bit output ------------------------------------------------------------------------------

/// The colour of pixel x of a row of the formats whose colours can be read without conversion.
TRGB ColourAt(const TQmBitmap& image, const std::uint8_t* row, std::int32_t x) {
    // The default case reads three bytes per pixel, so callers pass only qm24RGB, qm8g or qm8p
    // rows.
    switch (image.PixelFormat()) {
        case qm8g:
            return TRGB{row[x], row[x], row[x]};
        case qm8p: {
            TRGB entry;
            image.GetPaletteEntry(row[x], entry);
            return entry;
        }
        default: {
            TRGB pixel;
            std::memcpy(&pixel, row + 3 * static_cast<std::ptrdiff_t>(x), 3);
            return pixel;
        }
    }
}

/// The first two colours met (rows from the top, pixels from the left), or nothing when the
/// image has one colour or more than two, or a format whose colours need a conversion.
std::optional<std::array<TRGB, 2>> TwoColours(const TQmBitmap& image) {
    const TQmPixelFormat format = image.PixelFormat();
    if (format != qm24RGB && format != qm8g && format != qm8p) {
        return std::nullopt;
    }
    std::array<TRGB, 2> colours{};
    // Counts the distinct colours seen so far; a third one ends the scan at once.
    int found = 0;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const std::uint8_t* row = image.RowPointer(y);
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            const TRGB pixel = ColourAt(image, row, x);
            if (found > 0 && pixel == colours[0]) {
                continue;
            }
            if (found > 1 && pixel == colours[1]) {
                continue;
            }
            if (found == 2) {
                return std::nullopt;
            }
            colours[static_cast<std::size_t>(found++)] = pixel;
        }
    }
    if (found != 2) {
        return std::nullopt;
    }
    return colours;
}

int GreyOf(TRGB colour) {
    const TQmGlobalSettings& settings = QmGlobalSettings();
    // Weighted sum of the channels by the global coefficients, divided by 100 and rounded to an
    // integer.
    const int weighted = settings.RedToGrayCoef * colour.r + settings.GreenToGrayCoef * colour.g +
                         settings.BlueToGrayCoef * colour.b;
    return static_cast<int>(std::nearbyint(weighted / 100.0));
}

void WriteMonoFromBits(TBmpOutput& out, const TQmBitmap& image, const TProgressRec& progress) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(FileRowLen(image.Width(), 1)));
    // Bytes that hold the pixels: width 9 needs 2; the rest of the padded row stays zero from its
    // construction, as memcpy never reaches it.
    const auto bytes = static_cast<std::size_t>((image.Width() + 7) / 8);
    ForEachRowBottomUp(image, progress, [&](std::int32_t y) {
        std::memcpy(row.data(), image.RowPointer(y), bytes);
        out.Write(row);
    });
}

/// The two colours ordered darker first by the grey weights; on equal grey the first met first.
std::vector<TRGB> MonoPalette(std::array<TRGB, 2> colours) {
    if (GreyOf(colours[1]) < GreyOf(colours[0])) {
        return {colours[1], colours[0]};
    }
    return {colours[0], colours[1]};
}

/// Rows of a two-colour image: bit 1 marks the lighter colour, entry 1 of the palette.
void WriteMonoFromColours(TBmpOutput& out, const TQmBitmap& image, TRGB light,
                          const TProgressRec& progress) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(FileRowLen(image.Width(), 1)));
    ForEachRowBottomUp(image, progress, [&](std::int32_t y) {
        // Cleared for each row because bits are only ever set; pixel x lands in byte x / 8 under
        // mask 0x80 >> (x mod 8), so pixel 9 sets 0x40 of byte 1.
        std::fill(row.begin(), row.end(), 0);
        const std::uint8_t* pixels = image.RowPointer(y);
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            if (ColourAt(image, pixels, x) == light) {
                row[static_cast<std::size_t>(x >> 3)] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
        }
        out.Write(row);
    });
}

// --- True-colour output ------------------------------------------------------------------------

void WriteTrueColour(TBmpOutput& out, const TQmBitmap& image, const TBmpLayout& layout,
                     bool keepAlpha, const TProgressRec& progress) {
    std::vector<std::uint8_t> row(
        static_cast<std::size_t>(FileRowLen(image.Width(), layout.BitCount)));
    // Alpha is read only when the caller asked to keep it and AlphaChannelOpt gives a channel;
    // otherwise every 32-bit pixel gets alpha 255.
    const TQmBitmap* alpha = keepAlpha ? image.AlphaChannelOpt() : nullptr;
    const auto width = static_cast<std::size_t>(image.Width());
    ForEachRowBottomUp(image, progress, [&](std::int32_t y) {
        const std::uint8_t* pixels = image.RowPointer(y);
        // 24-bit rows copy three bytes per pixel as they are, the padding staying zero; 32-bit
        // rows append one alpha byte per pixel from the alpha row at the same y.
        if (layout.BitCount == 24) {
            std::memcpy(row.data(), pixels, width * 3);
        } else {
            const std::uint8_t* alphaRow = alpha != nullptr ? alpha->RowPointer(y) : nullptr;
            for (std::size_t x = 0; x < width; ++x) {
                std::memcpy(row.data() + 4 * x, pixels + 3 * x, 3);
                row[4 * x + 3] = alphaRow != nullptr ? alphaRow[x] : 255;
            }
        }
        out.Write(row);
    });
}

/// A copy of the image in another pixel format, its alpha channel kept.
const TQmBitmap& ConvertedCopy(const TQmBitmap& image, TQmPixelFormat format, TQmBitmap& scratch) {
    scratch.AssignEx(image, false);
    scratch.SetPixelFormat(format);
    // When the conversion left the copy without alpha, a copy of the source alpha channel is
    // attached, so 32-bit output still has it.
    if (image.HasAlphaChannel() && !scratch.HasAlphaChannel()) {
        auto alpha = std::make_unique<TQmBitmap>();
        alpha->AssignEx(*image.AlphaChannelOpt(), false);
        scratch.ReplaceAlphaChannel(std::move(alpha));
    }
    // The result lives in scratch, so a second call overwrites the first copy.
    return scratch;
}

bool ColoursReadableAsTheyAre(TQmPixelFormat format) {
    return format == qm24RGB || format == qm8g || format == qm8p;
}

/// What the rows are made from: the source image (the image itself or a converted copy in
/// `scratch`), the palette written before the rows and how pixels become indices. Not ready when
/// the image is empty or its conversion found no memory.
struct TBmpPlan {
    bool Ready = false;
    const TQmBitmap* Source = nullptr;
    std::vector<TRGB> Palette;
    std::optional<TIndexer> Indexer;
};

TBmpPlan PlanRows(const TQmBitmap& image, const TBmpLayout& layout, TQmBitmap& scratch) {
    TBmpPlan plan;
    // A qm1g image is written bit for bit under a black-and-white palette.
    if (layout.BitCount == 1) {
        if (image.PixelFormat() == qm1g) {
            plan.Source = &image;
            plan.Palette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
            plan.Ready = true;
            return plan;
        }
        const TQmBitmap& colours = ColoursReadableAsTheyAre(image.PixelFormat())
                                       ? image
                                       : ConvertedCopy(image, qm24RGB, scratch);
        // An image of exactly two colours keeps them as its palette; any other is converted to
        // qm1g, reusing scratch, which TwoColours no longer needs.
        if (const auto two = TwoColours(colours)) {
            plan.Source = &colours;
            plan.Palette = MonoPalette(*two);
        } else {
            plan.Source = &ConvertedCopy(image, qm1g, scratch);
            plan.Palette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
        }
        plan.Ready = true;
    } else if (layout.BitCount <= 8) {
        const TQmPixelFormat format = image.PixelFormat();
        plan.Source = format == qm8p || format == qm8g || format == qm24RGB
                          ? &image
                          : &ConvertedCopy(image, qm24RGB, scratch);
        // 1 << BitCount gives 16 or 256 entries; the indexer is built on the chosen source so its
        // palette and map match the rows it will index.
        plan.Indexer.emplace(*plan.Source, 1 << layout.BitCount);
        plan.Palette = plan.Indexer->Palette();
        plan.Ready = !plan.Source->IsEmpty();
    } else {
        plan.Source =
            image.PixelFormat() == qm24RGB ? &image : &ConvertedCopy(image, qm24RGB, scratch);
        // Both the format and emptiness must hold, so a copy that did not end up as non-empty
        // qm24RGB leaves the plan not ready.
        plan.Ready = plan.Source->PixelFormat() == qm24RGB && !plan.Source->IsEmpty();
    }
    return plan;
}

void WriteHeaders(TBmpOutput& out, std::int64_t start, std::int64_t pixelStart, std::int64_t end,
                  const std::vector<std::uint8_t>& info) {
    // Bytes 6 to 9 stay zero; offsets are measured from start, so the file may sit anywhere in the
    // stream.
    std::array<std::uint8_t, 14> fileHeader{'B', 'M'};
    PutLE32(fileHeader.data() + 2, static_cast<std::uint32_t>(end - start));
    PutLE32(fileHeader.data() + 10, static_cast<std::uint32_t>(pixelStart - start));
    out.Seek(start);
    out.Write(fileHeader.data(), fileHeader.size());
    out.Write(info);
    // Returning to the end leaves the stream after the image for whatever is written next.
    out.Seek(end);
}

void WriteImage(TQmStream& stream, const TQmBitmap& original, TQmIOParams& params, bool keepAlpha,
                const TProgressRec& progress) {
    const TBmpLayout layout = ChooseLayout(original, params);
    // Width and height must fit the 16-bit fields of the OS/2 v1 header.
    const bool fitsCoreHeader = original.Width() <= 0xFFFF && original.Height() <= 0xFFFF;
    TQmBitmap scratch;
    // An empty image skips planning and gets a plan that is not ready.
    const TBmpPlan plan = original.IsEmpty() ? TBmpPlan{} : PlanRows(original, layout, scratch);
    if (!plan.Ready || (layout.Core && !fitsCoreHeader)) {
        progress.Abort();
        return;
    }
    const TQmBitmap& image = *plan.Source;
    TBmpOutput out(stream, progress);
    const std::int64_t start = out.Position();
    // Only 'BM' and zeros until WriteHeaders overwrites it; after an abort the placeholder stays.
    const std::array<std::uint8_t, 14> placeholder{'B', 'M'};
    out.Write(placeholder.data(), placeholder.size());
    out.Write(InfoHeader(image, params, layout, 0));
    if (layout.BitCount <= 8) {
        // The palette actually written is handed back to the caller through params.
        params.ColorMap = plan.Palette;
        params.ColorMapCount = static_cast<std::int32_t>(plan.Palette.size());
        WritePalette(out, plan.Palette, layout.Core);
    }

    const std::int64_t pixelStart = out.Position();
    // qm1g here covers both a qm1g original and the qm1g copy PlanRows made for images that do not
    // have exactly two colours.
    if (layout.BitCount == 1 && image.PixelFormat() == qm1g) {
        WriteMonoFromBits(out, image, progress);
    } else if (layout.BitCount == 1) {
        // Entry 1 is the lighter colour, whose pixels get bit 1.
        WriteMonoFromColours(out, image, plan.Palette[1], progress);
    } else if (layout.BitCount <= 8) {
        WriteIndexedRows(out, image, layout, *plan.Indexer, progress);
    } else {
        WriteTrueColour(out, image, layout, keepAlpha, progress);
    }
    if (progress.IsAborting()) {
        return;
    }
    const std::int64_t end = out.Position();
    WriteHeaders(out, start, pixelStart, end,
                 InfoHeader(image, params, layout, static_cast<std::uint32_t>(end - pixelStart)));
}

}  // namespace

void WriteBMPData(TQmStream& stream, const TQmBitmap& bitmap, TQmIOParams& params, bool keepAlpha,
                  const TProgressRec& progress) {
    // With alpha kept, the bitmap is written as it is; otherwise WriteMergedOntoWhite hands the
    // callback the image to write, and keepAlpha false makes any 32-bit row carry alpha 255.
    if (keepAlpha) {
        WriteImage(stream, bitmap, params, true, progress);
        return;
    }
    WriteMergedOntoWhite(bitmap, [&](const TQmBitmap& image) {
        WriteImage(stream, image, params, false, progress);
    });
}

}  // namespace quillmere
