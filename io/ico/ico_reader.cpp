/*
 * Reads one entry of an icon file into a bitmap. TIconReader reads the 6-byte header, hands a file
 * that begins with "BM" to the BMP reader, loads the 16-byte directory entries, lists up to 16 of
 * them in the params, then seeks to the chosen entry's data. A PNG signature there sends the entry
 * to the PNG reader. Otherwise the 40-byte info header gives the resolution, bit count and size,
 * the palette follows it, and TIconDecoder turns the bottom-up colour rows and AND-mask rows into
 * the bitmap and an 8-bit alpha plane. Offsets count from the stream position at construction, and
 * failures abort through the progress record.
 */
#include "io/ico/ico.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "image/global_settings.h"
#include "io/bmp/bmp.h"
#include "io/byte_order.h"
#include "io/limits.h"
#include "io/png/png.h"
#include "platform/error.h"

namespace quillmere {

namespace {

// Each directory entry is 16 bytes and follows the 6-byte header, so entry i starts 6 + 16*i bytes
// from the start of the icon.
constexpr std::int64_t EntrySize = 16;
// Also the least data that must lie past an entry's offset before the entry is read at all.
constexpr std::int64_t InfoHeaderSize = 40;
// Entries past this many still count in ImageCount but get no size or bit count in the params.
constexpr std::int32_t MaxListedEntries = 16;
// Compared with the first 8 bytes of an entry's data to tell an embedded PNG stream from a bitmap
// entry.
constexpr std::uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Fields of one directory entry; byte 3 and bytes 4 to 5 are not kept.
struct TIconEntry {
    std::uint8_t Width = 0;
    std::uint8_t Height = 0;
    std::uint8_t ColorCount = 0;
    std::uint16_t BitCount = 0;
    std::uint32_t BytesInRes = 0;
    std::uint32_t ImageOffset = 0;
};

// Reads fixed little-endian offsets: 0 width, 1 height, 2 colour count, 6 bit count, 8 byte size,
// 12 image offset. `p` must have 16 readable bytes.
TIconEntry ParseEntry(const std::uint8_t* p) {
    TIconEntry entry;
    entry.Width = p[0];
    entry.Height = p[1];
    entry.ColorCount = p[2];
    entry.BitCount = GetLE16(p + 6);
    entry.BytesInRes = GetLE32(p + 8);
    entry.ImageOffset = GetLE32(p + 12);
    return entry;
}

/// The bits a palette of `count` colours needs: log2 for a power of two, else the position of
/// the highest set bit plus one.
std::int32_t BitsForColorCount(std::uint32_t count) {
    // Finds the highest set bit. Examples: 16 stops at highest 4 and is a power of two, giving 4;
    // 10 stops at 3 and is not a power, giving 4.
    std::int32_t highest = 0;
    while ((count >> (highest + 1)) != 0) {
        ++highest;
    }
    const bool powerOfTwo = (count & (count - 1)) == 0;
    return powerOfTwo ? highest : highest + 1;
}

// A bit count for the listing: the entry's own, else one derived from its colour count (at most
// 255, so at most 8 bits), else 24.
std::int32_t ListedBitCount(const TIconEntry& entry) {
    if (entry.BitCount != 0) {
        return entry.BitCount;
    }
    return entry.ColorCount != 0 ? BitsForColorCount(entry.ColorCount) : 24;
}

// Pixels per metre over 100 gives per centimetre, times 2.54 per inch, rounded to nearest: 3780
// gives 96.012, so 96. Values below 1 take the fallback.
std::int32_t DpiFromPelsPerMeter(std::int32_t pelsPerMeter, std::int32_t fallback) {
    if (pelsPerMeter < 1) {
        return fallback;
    }
    return static_cast<std::int32_t>(std::nearbyint(pelsPerMeter / 100.0 * 2.54));
}

struct TIconSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

/// The entry's size bytes are unreliable for large icons (0 stands for 256) and some writers
/// leave them wrong; the info header, whose height covers colour and mask rows, then decides.
TIconSize IconSize(const TIconEntry& entry, std::int32_t headerWidth, std::int32_t headerHeight) {
    // Examples: entry bytes 0 and a 256x512 header give 256x256. Entry 32x32 with a 48x96 header
    // gives 48x48, because the widths differ. Entry 32x32 with a 32x64 header keeps 32x32.
    const std::int32_t w = entry.Width;
    const std::int32_t h = entry.Height;
    if (headerWidth > 255 || headerHeight > 255 || w == 0 || h == 0) {
        return {headerWidth, headerHeight / 2};
    }
    if (w != headerWidth && headerWidth != 0 && headerWidth < 2048 && headerHeight < 2048) {
        return {headerWidth, headerHeight / 2};
    }
    return {w, h};
}

// 1-bit entries always stay 1-bit grey. Without NativePixelFormat every other depth becomes 24-bit
// RGB, and the decoder expands palettes. With it, 4 and 8 bits keep their palette, 24 and 32
// become RGB, and any other count throws.
TQmPixelFormat IconPixelFormat(std::int32_t bits, bool native) {
    if (bits == 1) {
        return qm1g;
    }
    if (!native) {
        return qm24RGB;
    }
    switch (bits) {
        case 4:
        case 8:
            return qm8p;
        case 24:
        case 32:
            return qm24RGB;
        default:
            throw UnsupportedPixelFormat();
    }
}

// Bits run most significant first. For x = 10 this tests byte 1 with 0x20. A null row means no
// mask, so no pixel counts as masked.
bool MaskBit(const std::uint8_t* maskRow, std::int32_t x) {
    return maskRow != nullptr && (maskRow[x >> 3] & (0x80 >> (x & 7))) != 0;
}

/// Decodes the colour and mask rows of one bitmap entry; rows are stored bottom row first.
class TIconDecoder {
  public:
    // The bitmap must already have its final size and format. Rows are padded to 4 bytes: width 10
    // at 4 bits gives (40 + 31) / 32 * 4 = 8 colour bytes, and a 4-byte mask row.
    TIconDecoder(TQmBitmap& bitmap, TQmBitmap& mask, const TQmIOParams& params,
                 const TProgressRec& progress, std::int32_t bits, std::vector<TRGB> palette)
        : fBitmap(bitmap),
          fMask(mask),
          fParams(params),
          fRecord(progress),
          fProgress(progress, bitmap.Height()),
          fBits(bits),
          fPalette(std::move(palette)),
          fWidth(bitmap.Width()),
          fHeight(bitmap.Height()),
          fColorRowLen((static_cast<std::int64_t>(fWidth) * bits + 31) / 32 * 4),
          fMaskRowLen((static_cast<std::int64_t>(fWidth) + 31) / 32 * 4) {}

    // The exact byte counts the reader pulls from the stream for all colour rows and all mask
    // rows.
    std::int64_t ColorBytes() const { return fColorRowLen * fHeight; }
    std::int64_t MaskBytes() const { return fMaskRowLen * fHeight; }

    /// `colors` holds all colour rows; `masks` all mask rows or nothing. Stops when the read
    /// is cancelled.
    void Decode(const std::vector<std::uint8_t>& colors, const std::vector<std::uint8_t>& masks) {
        // y counts output rows top-down while fileRow counts up from the bottom: with height 4, y
        // = 0 reads file row 3. An abort stops before the next row and leaves the later rows
        // untouched.
        const bool haveMask = !masks.empty();
        for (std::int32_t y = 0; y < fHeight && !fRecord.IsAborting(); ++y) {
            const std::int32_t fileRow = fHeight - 1 - y;
            const std::uint8_t* colorRow = colors.data() + fColorRowLen * fileRow;
            const std::uint8_t* maskRow = haveMask ? masks.data() + fMaskRowLen * fileRow : nullptr;
            DecodeRow(y, colorRow, maskRow);
            fProgress.Report(y + 1);
        }
    }

    /// 32-bit icons carry their own alpha; only when every alpha byte is 0 does the AND mask
    /// decide.
    static bool AllAlphaZero(const std::vector<std::uint8_t>& colors) {
        // Byte 3 of each 4-byte pixel is alpha. 32-bit rows carry no padding, so the stride of 4
        // never lands on filler. An empty buffer counts as all zero.
        for (std::size_t i = 3; i < colors.size(); i += 4) {
            if (colors[i] != 0) {
                return false;
            }
        }
        return true;
    }

  private:
    // Unknown bit counts leave the row as it is.
    void DecodeRow(std::int32_t y, const std::uint8_t* colorRow, const std::uint8_t* maskRow) {
        std::uint8_t* out = fBitmap.RowPointer(y);
        std::uint8_t* alpha = fMask.RowPointer(y);
        switch (fBits) {
            case 1:
                DecodeMonoRow(out, alpha, colorRow, maskRow);
                break;
            case 4:
            case 8:
                DecodeIndexedRow(out, alpha, colorRow, maskRow);
                break;
            case 16:
                DecodeRgb555Row(out, alpha, colorRow, maskRow);
                break;
            case 24:
                // The file's B,G,R order is the order the other decoders write into the bitmap, so
                // the row is copied as is.
                std::memcpy(out, colorRow, static_cast<std::size_t>(fWidth) * 3);
                ApplyMaskRow(alpha, maskRow);
                break;
            case 32:
                DecodeBgraRow(out, alpha, colorRow, maskRow);
                break;
            default:
                break;
        }
    }

    // Only set mask bits change alpha. Clear bits keep the 255 that DecodePixels wrote beforehand.
    void ApplyMaskRow(std::uint8_t* alpha, const std::uint8_t* maskRow) const {
        for (std::int32_t x = 0; x < fWidth; ++x) {
            if (MaskBit(maskRow, x)) {
                alpha[x] = 0;
            }
        }
    }

    /// The palette is not applied: 0 is black and 1 white. Masked pixels are transparent; over a
    /// white background their colour bit flips, so a transparent pixel shows the background and
    /// an inverting one its inverse.
    void DecodeMonoRow(std::uint8_t* out, std::uint8_t* alpha, const std::uint8_t* colorRow,
                       const std::uint8_t* maskRow) const {
        // Copies the shorter of the padded file row and the bitmap row, so neither buffer is
        // overrun. The bits stay packed most significant first.
        std::memcpy(out, colorRow,
                    static_cast<std::size_t>(std::min(fColorRowLen, fBitmap.RowLen())));
        // Only a white background, judged on the low 24 bits, triggers the flip.
        const bool flip = (fParams.ICO_Background & 0xFFFFFF) == 0xFFFFFF;
        for (std::int32_t x = 0; x < fWidth; ++x) {
            if (!MaskBit(maskRow, x)) {
                continue;
            }
            alpha[x] = 0;
            if (flip) {
                out[x >> 3] ^= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
        }
    }

    void DecodeIndexedRow(std::uint8_t* out, std::uint8_t* alpha, const std::uint8_t* colorRow,
                          const std::uint8_t* maskRow) const {
        // When the bitmap stayed 8-bit paletted, indexes are stored directly; otherwise each index
        // is expanded through the palette to B,G,R. At 4 bits, even x takes the high nibble and
        // odd x the low one, so x = 5 reads the low nibble of byte 2.
        const bool indexed = fBitmap.PixelFormat() == qm8p;
        for (std::int32_t x = 0; x < fWidth; ++x) {
            const std::uint8_t index = fBits == 8     ? colorRow[x]
                                       : (x & 1) == 0 ? colorRow[x >> 1] >> 4
                                                      : colorRow[x >> 1] & 0x0F;
            if (indexed) {
                out[x] = index;
            } else {
                const TRGB& c = fPalette[index];
                out[x * 3] = c.b;
                out[x * 3 + 1] = c.g;
                out[x * 3 + 2] = c.r;
            }
        }
        ApplyMaskRow(alpha, maskRow);
    }

    /// 16-bit entries hold 5-5-5 pixels as uncompressed 16-bit BMP data does.
    void DecodeRgb555Row(std::uint8_t* out, std::uint8_t* alpha, const std::uint8_t* colorRow,
                         const std::uint8_t* maskRow) const {
        for (std::int32_t x = 0; x < fWidth; ++x) {
            // Bits 0 to 4 hold blue, 5 to 9 green and 10 to 14 red. Each is shifted up 3, and the
            // top bit is ignored: 0x7FFF gives 248 in every channel.
            const std::uint16_t pixel = GetLE16(colorRow + 2 * x);
            out[x * 3] = static_cast<std::uint8_t>((pixel & 0x1F) << 3);
            out[x * 3 + 1] = static_cast<std::uint8_t>(((pixel >> 5) & 0x1F) << 3);
            out[x * 3 + 2] = static_cast<std::uint8_t>(((pixel >> 10) & 0x1F) << 3);
        }
        ApplyMaskRow(alpha, maskRow);
    }

    void DecodeBgraRow(std::uint8_t* out, std::uint8_t* alpha, const std::uint8_t* colorRow,
                       const std::uint8_t* maskRow) const {
        // Drops the fourth byte from the colour. Alpha comes from the AND mask when one was read,
        // which happens only if every alpha byte is zero; otherwise it is the pixel's own fourth
        // byte.
        for (std::int32_t x = 0; x < fWidth; ++x) {
            out[x * 3] = colorRow[x * 4];
            out[x * 3 + 1] = colorRow[x * 4 + 1];
            out[x * 3 + 2] = colorRow[x * 4 + 2];
            alpha[x] = maskRow != nullptr ? (MaskBit(maskRow, x) ? 0 : 255) : colorRow[x * 4 + 3];
        }
    }

    TQmBitmap& fBitmap;
    TQmBitmap& fMask;
    const TQmIOParams& fParams;
    // fRecord is polled for aborts. fProgress reports rows done out of the bitmap height.
    const TProgressRec& fRecord;
    TRowProgress fProgress;
    std::int32_t fBits;
    std::vector<TRGB> fPalette;
    std::int32_t fWidth;
    std::int32_t fHeight;
    std::int64_t fColorRowLen;
    std::int64_t fMaskRowLen;
};

// True when every alpha value is 255; then no alpha channel is attached to the bitmap.
bool IsOpaque(const TQmBitmap& mask) {
    for (std::int32_t y = 0; y < mask.Height(); ++y) {
        const std::uint8_t* row = mask.RowPointer(y);
        if (std::any_of(row, row + mask.Width(), [](std::uint8_t a) { return a != 255; })) {
            return false;
        }
    }
    return true;
}

// Returns an empty vector when the stream cannot supply all `count` bytes. Callers treat empty as
// failure, and a count of 0 is empty too.
std::vector<std::uint8_t> ReadBlock(TQmStream& stream, std::int64_t count) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(count));
    if (!stream.ReadExact(block.data(), count)) {
        block.clear();
    }
    return block;
}

class TIconReader {
  public:
    // fStart anchors every entry offset and is where a disguised BMP is re-read from.
    TIconReader(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                const TProgressRec& progress)
        : fStream(stream),
          fBitmap(bitmap),
          fParams(params),
          fProgress(progress),
          fStart(stream.Position()) {}

    // Order: header, directory, listing, then the chosen entry. Each step fails through Fail()
    // without throwing.
    void Read() {
        std::uint8_t header[6];
        if (!fStream.ReadExact(header, sizeof header)) {
            return Fail();
        }
        if (header[0] == 'B' && header[1] == 'M') {
            return ReadDisguisedBMP();
        }
        const std::int32_t count = GetLE16(header + 4);
        const std::int32_t index = fParams.ICO_ImageIndex;
        // Also rejects every index when the count is 0.
        if (index < 0 || index >= count) {
            return Fail();
        }
        std::vector<std::uint8_t> directory = ReadBlock(fStream, EntrySize * count);
        if (directory.empty()) {
            return Fail();
        }
        // Set before the entry is decoded so the params report the entry count even if decoding
        // later fails.
        fParams.ImageCount = count;
        ListEntries(directory, count);
        const TIconEntry entry = ParseEntry(directory.data() + EntrySize * index);
        ReadEntry(entry, count);
    }

  private:
    void Fail() { fProgress.Abort(); }

    // Seeks back to the start so the BMP reader sees the whole file, including its "BM" header;
    // any transparency mask it returns becomes the alpha channel.
    void ReadDisguisedBMP() {
        fStream.Seek(fStart);
        std::unique_ptr<TQmBitmap> alphaMask;
        ReadBMPData(fStream, fBitmap, 0, !fParams.BMP_HandleTransparency, alphaMask, false,
                    fProgress, fParams);
        if (alphaMask) {
            fBitmap.ReplaceAlphaChannel(std::move(alphaMask));
        }
    }

    void ListEntries(const std::vector<std::uint8_t>& directory, std::int32_t count) {
        // Cleared first so entries left from an earlier read do not linger past `count`. Size
        // bytes of 0 are listed as 256.
        fParams.ICO_Sizes.fill(TQmICOSize{});
        fParams.ICO_BitCount.fill(0);
        for (std::int32_t i = 0; i < std::min(count, MaxListedEntries); ++i) {
            const TIconEntry entry = ParseEntry(directory.data() + EntrySize * i);
            fParams.ICO_Sizes[i] = {entry.Width == 0 ? 256 : entry.Width,
                                    entry.Height == 0 ? 256 : entry.Height};
            fParams.ICO_BitCount[i] = ListedBitCount(entry);
        }
    }

    void ReadEntry(const TIconEntry& entry, std::int32_t count) {
        const std::int64_t imageStart = fStart + entry.ImageOffset;
        // Requires strictly more than 40 bytes past the entry's offset, so a truncated entry fails
        // before any read.
        if (fStream.Size() <= imageStart + InfoHeaderSize) {
            return Fail();
        }
        fStream.Seek(imageStart);
        std::uint8_t info[InfoHeaderSize];
        if (!fStream.ReadExact(info, InfoHeaderSize)) {
            return Fail();
        }
        if (std::memcmp(info, PngSignature, sizeof PngSignature) == 0) {
            // Seeks back so the PNG reader sees the signature. Background and ImageCount are set
            // around the call, so the params report black and the icon's entry count rather than
            // whatever the PNG read left there.
            fStream.Seek(imageStart);
            fParams.PNG_Background = TRGB{};
            ReadPNGStream(fStream, fBitmap, fParams, fProgress);
            fParams.ImageCount = count;
            fParams.ICO_Format = qmifPNG;
            return;
        }
        fParams.ICO_Format = qmifICO;
        ReadBitmapEntry(entry, info, imageStart);
    }

    void ReadBitmapEntry(const TIconEntry& entry, const std::uint8_t* info,
                         std::int64_t imageStart) {
        const TQmGlobalSettings& settings = QmGlobalSettings();
        // Info header layout: width at 4, height at 8, bit count at 14, horizontal and vertical
        // pixels per metre at 24 and 28.
        fParams.SetDpiX(DpiFromPelsPerMeter(static_cast<std::int32_t>(GetLE32(info + 24)),
                                            settings.DefaultDPIX));
        fParams.SetDpiY(DpiFromPelsPerMeter(static_cast<std::int32_t>(GetLE32(info + 28)),
                                            settings.DefaultDPIY));
        std::int32_t bits = GetLE16(info + 14);
        if (bits == 0) {
            // A header bit count of 0 falls back to the entry's bit count, then to one derived
            // from its colour count. If both are zero, the read fails.
            bits = entry.BitCount != 0     ? entry.BitCount
                   : entry.ColorCount != 0 ? BitsForColorCount(entry.ColorCount)
                                           : 0;
        }
        if (bits == 0) {
            return Fail();
        }
        // Examples: 32 bits gives 8 and 4; 24 or 16 gives 8 and 3; 4 gives 4 and 1.
        fParams.BitsPerSample = bits > 8 ? 8 : bits;
        fParams.SamplesPerPixel = bits == 32 ? 4 : bits > 8 ? 3 : 1;

        const auto headerWidth = static_cast<std::int32_t>(GetLE32(info + 4));
        const auto headerHeight = static_cast<std::int32_t>(GetLE32(info + 8));
        TIconSize size = IconSize(entry, headerWidth, headerHeight);
        if (size.Width <= 0 || size.Height <= 0) {
            return Fail();
        }
        const TQmPixelFormat format = IconPixelFormat(bits, fParams.NativePixelFormat);

        // Extended info headers put the palette further on.
        const std::uint32_t headerSize = GetLE32(info);
        // A 108-byte header puts the palette at +108. Sizes of 40 or less, or above 124, use +40.
        fStream.Seek(imageStart + (headerSize > InfoHeaderSize && headerSize <= 124
                                       ? headerSize
                                       : InfoHeaderSize));
        std::vector<TRGB> palette = ReadIconPalette(bits);
        // Paletted depths cannot be decoded without all 2^bits palette entries.
        if (bits <= 8 && palette.empty()) {
            return Fail();
        }
        // Some writers leave entry size bytes that the data cannot hold, while the info header
        // describes the data truly.
        const TIconSize declared{headerWidth, headerHeight / 2};
        // Example: entry bytes 64x64 at 32 bits need 16384 bytes. If only 4096 remain and the
        // header says 32x64, then 32x32 needs 4096 bytes, so the header's size is taken.
        const std::int64_t remaining = fStream.Size() - fStream.Position();
        if (ColorBytes(size, bits) > remaining && declared.Width > 0 && declared.Height > 0 &&
            ColorBytes(declared, bits) <= remaining) {
            size = declared;
        }
        DecodePixels(size, bits, format, std::move(palette), MaskLimit(info, imageStart));
    }

    /// Bytes of the colour rows. The sizes come from the file and can be anything: a product
    /// beyond 64 bits counts as more than any file holds.
    static std::int64_t ColorBytes(TIconSize size, std::int32_t bits) {
        // Row bytes round up to 4: width 10 at 24 bits gives 32. The division test catches width
        // times height overflowing 64 bits before the multiply happens.
        const std::int64_t rowBytes = (static_cast<std::int64_t>(size.Width) * bits + 31) / 32 * 4;
        const std::int64_t rows = size.Height;
        if (rows != 0 &&
            std::abs(rowBytes) > std::numeric_limits<std::int64_t>::max() / std::abs(rows)) {
            return std::numeric_limits<std::int64_t>::max();
        }
        return rowBytes * rows;
    }

    /// Where the mask rows must end: the end of the file, or an embedded colour profile that a
    /// version 5 header places right after the colour rows.
    std::int64_t MaskLimit(const std::uint8_t* info, std::int64_t imageStart) {
        // A header of 124 or more keeps the profile offset at +112 and its size at +116. If both
        // are nonzero, the mask must end before the profile. The position is restored so colour
        // rows are read next.
        std::int64_t limit = fStream.Size();
        const std::uint32_t headerSize = GetLE32(info);
        if (headerSize >= 124) {
            std::uint8_t profile[8];
            const std::int64_t back = fStream.Position();
            fStream.Seek(imageStart + 112);
            if (fStream.ReadExact(profile, sizeof profile) && GetLE32(profile) != 0 &&
                GetLE32(profile + 4) != 0) {
                limit = std::min(limit, imageStart + GetLE32(profile));
            }
            fStream.Seek(back);
        }
        return limit;
    }

    // Reads 2^bits entries of 4 bytes each and keeps the first three of each. The palette is also
    // stored in the params' colour map. Above 8 bits, or on a short read, it returns empty.
    std::vector<TRGB> ReadIconPalette(std::int32_t bits) {
        if (bits > 8) {
            return {};
        }
        const std::int32_t entries = 1 << bits;
        const std::vector<std::uint8_t> raw = ReadBlock(fStream, 4LL * entries);
        if (raw.empty()) {
            return {};
        }
        std::vector<TRGB> palette(static_cast<std::size_t>(entries));
        for (std::int32_t i = 0; i < entries; ++i) {
            palette[i] = TRGB{raw[4 * i], raw[4 * i + 1], raw[4 * i + 2]};
        }
        fParams.ColorMap = palette;
        fParams.ColorMapCount = entries;
        return palette;
    }

    void DecodePixels(TIconSize size, std::int32_t bits, TQmPixelFormat format,
                      std::vector<TRGB> palette, std::int64_t maskLimit) {
        // A header claiming more rows than the file holds is damage, and refusing it here keeps
        // an absurd size from ever being allocated.
        if (ColorBytes(size, bits) > fStream.Size() - fStream.Position()) {
            return Fail();
        }
        // An allocation that fails reports a sized out-of-memory reason and aborts.
        if (!fBitmap.Allocate(size.Width, size.Height, format)) {
            return fProgress.Fail(NoMemoryFor(size.Width, size.Height));
        }
        // The palette goes into the bitmap only when indexes are kept; expanded depths use it in
        // the decoder.
        if (format == qm8p) {
            std::copy(palette.begin(), palette.end(), fBitmap.PaletteBuffer().begin());
            fBitmap.SetPaletteUsed(static_cast<std::int32_t>(palette.size()));
        }
        fParams.Width = fParams.OriginalWidth = size.Width;
        fParams.Height = fParams.OriginalHeight = size.Height;

        // The alpha plane starts fully opaque (255), and the decoder only clears masked pixels to
        // 0.
        auto mask = std::make_unique<TQmBitmap>(size.Width, size.Height, qm8g);
        if (mask->IsEmpty()) {
            return fProgress.Fail(NoMemoryFor(size.Width, size.Height));
        }
        for (std::int32_t y = 0; y < size.Height; ++y) {
            std::memset(mask->RowPointer(y), 255, static_cast<std::size_t>(size.Width));
        }
        TIconDecoder decoder(fBitmap, *mask, fParams, fProgress, bits, std::move(palette));
        // Colour rows precede the mask rows in the file, so they must be read first.
        const std::vector<std::uint8_t> colors = ReadBlock(fStream, decoder.ColorBytes());
        const bool knownBits =
            bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
        // For any other depth the bitmap stays as allocated, and no alpha channel is attached.
        if (!knownBits) {
            return;
        }
        std::vector<std::uint8_t> masks;
        // The mask is read only if it ends before maskLimit. For 32 bits it is also read only when
        // the colour data carries no alpha; an empty buffer makes the decoder leave alpha at 255
        // or take the pixel's own alpha.
        const bool maskFits = maskLimit - fStream.Position() >= decoder.MaskBytes();
        if (maskFits && (bits != 32 || TIconDecoder::AllAlphaZero(colors))) {
            masks = ReadBlock(fStream, decoder.MaskBytes());
        }
        decoder.Decode(colors, masks);
        if (fProgress.IsAborting()) {
            return;
        }
        // An all-opaque plane is dropped, so opaque icons come out without an alpha channel.
        if (!IsOpaque(*mask)) {
            mask->SyncFull();
            fBitmap.ReplaceAlphaChannel(std::move(mask));
        }
    }

    TQmStream& fStream;
    TQmBitmap& fBitmap;
    TQmIOParams& fParams;
    const TProgressRec& fProgress;
    std::int64_t fStart;
};

}  // namespace

// A fresh reader per call, so no state carries over between reads.
void ReadICOStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                   const TProgressRec& progress) {
    TIconReader(stream, bitmap, params, progress).Read();
}

}  // namespace quillmere
