/*
 * Decodes device-independent bitmaps from metafile records (header, colour table and pixel bits)
 * into a TQmDib of 32-bit premultiplied ARGB pixels that cairo can paint. ParseDibInfo reads
 * either the short core header or an info header with optional bit masks, checks sizes and
 * compression, and turns the colour table into ready-made pixels in a TDibFormat. DecodeDib then
 * decodes the bits as run-length or uncompressed rows, placing bottom-up rows into top-down
 * storage. For 1-bit images the raw indices are kept as well, so Recoloured can repaint them with
 * two other colours. DecodeBitmap16 reads the older device-dependent layout, and DecodePackedDib
 * splits one block into header and bits where the colour table ends.
 */
#include "io/metafile/dib.h"

#include <algorithm>
#include <bit>

namespace quillmere::metafile {
namespace {

constexpr std::uint32_t BiRgb = 0;
constexpr std::uint32_t BiRle8 = 1;
constexpr std::uint32_t BiRle4 = 2;
constexpr std::uint32_t BiBitfields = 3;
constexpr std::uint32_t BiAlphaBitfields = 6;
constexpr std::uint32_t CoreHeaderSize = 12;
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t OpaqueBlack = 0xFF000000u;

// Packs into cairo's ARGB32 layout with alpha 255 in the top byte: r 0x12, g 0x34, b 0x56 give
// 0xFF123456.
std::uint32_t OpaquePixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return OpaqueBlack | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
}

// Scales each channel by a/255, rounding to nearest: c 200 under a 128 gives (25600 + 127) / 255 =
// 100. Opaque pixels skip the arithmetic.
std::uint32_t PremultipliedPixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 255) {
        return OpaquePixel(r, g, b);
    }
    const auto scale = [a](std::uint8_t c) {
        return static_cast<std::uint32_t>((c * a + 127) / 255);
    };
    return (std::uint32_t{a} << 24) | (scale(r) << 16) | (scale(g) << 8) | scale(b);
}

/// One colour channel described by a bit mask, widened or narrowed to 8 bits.
class TChannel {
  public:
    // The shift is the position of the lowest set bit and the width is the run of ones from there:
    // mask 0x03E0 gives shift 5 and 5 bits. Only that lowest run counts as the channel.
    explicit TChannel(std::uint32_t mask) : fMask(mask) {
        if (mask != 0) {
            fShift = std::countr_zero(mask);
            fBits = std::countr_one(mask >> fShift);
        }
    }
    bool Present() const { return fMask != 0; }
    // Channels wider than 8 bits keep their top 8 bits; narrower ones are stretched to 0 ... 255,
    // so a 5-bit 31 gives 255 and 16 gives 16 * 255 / 31 = 131. The clamp limits values that pick
    // up mask bits above the run.
    std::uint8_t Of(std::uint32_t pixel) const {
        if (fMask == 0) {
            return 0;
        }
        const std::uint32_t value = (pixel & fMask) >> fShift;
        if (fBits >= 8) {
            return static_cast<std::uint8_t>(value >> (fBits - 8));
        }
        const std::uint32_t max = (1u << fBits) - 1;
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(value, max) * 255 / max);
    }

  private:
    std::uint32_t fMask;
    int fShift = 0;
    int fBits = 0;
};

// What ParseDibInfo learns from the header. The height is stored positive, with its sign kept in
// topDown, and the colours are already opaque ARGB pixels.
struct TDibFormat {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool topDown = false;
    std::uint32_t bitCount = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    std::vector<std::uint32_t> colours;
    std::size_t infoEnd = 0;  // where the colour table ends, from the start of the info block
};

// With palette indices each entry is a 16-bit index into the selected palette; without a palette,
// or past its end, the entry becomes a grey whose three channels are the index's low byte. Other
// entries are blue, green, red, plus a reserved fourth byte when entrySize is 4. Returns false
// once the reader has run short.
bool ReadColourTable(TQmByteReader& info, std::size_t entrySize, std::uint32_t count,
                     std::uint32_t usage, const std::vector<TColor>* palette, TDibFormat& format) {
    format.colours.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (usage == qmduPaletteIndices) {
            const std::uint16_t index = info.U16();
            TColor colour =
                RGBToColor(static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index),
                           static_cast<std::uint8_t>(index));
            if (palette != nullptr && index < palette->size()) {
                colour = (*palette)[index];
            }
            format.colours.push_back(
                OpaquePixel(ColorRed(colour), ColorGreen(colour), ColorBlue(colour)));
            continue;
        }
        const std::uint8_t* entry = info.Bytes(entrySize);
        if (entry == nullptr) {
            return false;
        }
        format.colours.push_back(OpaquePixel(entry[2], entry[1], entry[0]));
    }
    return info.Ok();
}

// The core header of 12 bytes gives 16-bit width and height, no compression and 3-byte colour
// entries; headers of 40 bytes or more give a signed height, compression and colour count. Any
// other header size fails.
bool ParseDibInfo(TQmByteReader info, std::uint32_t usage, const std::vector<TColor>* palette,
                  TDibFormat& format) {
    const std::uint32_t headerSize = info.U32();
    std::uint32_t colourCount = 0;
    std::size_t entrySize = 4;
    if (headerSize == CoreHeaderSize) {
        format.width = info.U16();
        format.height = info.U16();
        info.Skip(2);
        format.bitCount = info.U16();
        entrySize = 3;
    } else if (headerSize >= InfoHeaderSize) {
        format.width = info.I32();
        const std::int32_t height = info.I32();
        info.Skip(2);
        format.bitCount = info.U16();
        format.compression = info.U32();
        info.Skip(12);
        colourCount = info.U32();
        info.Skip(4);
        // INT32_MIN is refused because negating it for a top-down height would overflow.
        if (!info.Ok() || height == INT32_MIN) {
            return false;
        }
        format.topDown = height < 0;
        format.height = height < 0 ? -height : height;
        if (format.compression == BiBitfields || format.compression == BiAlphaBitfields) {
            // The masks follow a plain info header, and are part of every longer one.
            const std::size_t maskCount = format.compression == BiAlphaBitfields ? 4 : 3;
            info.Seek(InfoHeaderSize);
            for (std::size_t i = 0; i < maskCount; ++i) {
                format.masks[i] = info.U32();
            }
            if (headerSize >= 56) {
                format.masks[3] = info.U32();
            }
        }
        // A 40-byte header followed by masks puts the table after them, at 52 for three masks and
        // 56 for four; longer headers hold the masks inside, so their table starts at the header
        // size.
        const std::size_t tableStart =
            headerSize == InfoHeaderSize && format.compression == BiBitfields ? InfoHeaderSize + 12
            : headerSize == InfoHeaderSize && format.compression == BiAlphaBitfields
                ? InfoHeaderSize + 16
                : headerSize;
        info.Seek(tableStart);
    } else {
        return false;
    }
    // Both sides must be positive and within MaxDibSide, and the area, computed in 64 bits so it
    // cannot overflow, within MaxDibPixels.
    if (!info.Ok() || format.width <= 0 || format.height <= 0 || format.width > MaxDibSide ||
        format.height > MaxDibSide || std::int64_t{format.width} * format.height > MaxDibPixels) {
        return false;
    }
    switch (format.bitCount) {
        case 1:
        case 2:
        case 4:
        case 8:
            // A count of 0, or more than the bits can index, means the full table: 256 entries for
            // 8 bits.
            if (colourCount == 0 || colourCount > (1u << format.bitCount)) {
                colourCount = 1u << format.bitCount;
            }
            break;
        case 16:
        case 24:
        case 32:
            // A colour table may still be present as a hint for palette devices; skip it.
            colourCount = std::min<std::uint32_t>(colourCount, 256);
            break;
        default:
            return false;
    }
    const bool rle = format.compression == BiRle8 || format.compression == BiRle4;
    // Refuses RLE8 unless 8 bits, RLE4 unless 4 bits, top-down run-length bitmaps, and any
    // compression not handled below.
    if ((format.compression == BiRle8 && format.bitCount != 8) ||
        (format.compression == BiRle4 && format.bitCount != 4) || (rle && format.topDown) ||
        (format.compression != BiRgb && !rle && format.compression != BiBitfields &&
         format.compression != BiAlphaBitfields)) {
        return false;
    }
    // Palette-index tables use 2-byte entries whatever the header's entry size.
    if (usage == qmduPaletteIndices) {
        entrySize = 2;
    }
    if (!ReadColourTable(info, entrySize, colourCount, usage, palette, format)) {
        return false;
    }
    // Where the pixel bits begin in a packed block; DecodePackedDib splits there.
    format.infoEnd = info.Position();
    // Pads indexed tables to one entry per possible index, opaque black, so an index such as 200
    // in an 8-bit image with only 16 table entries still reads a valid entry.
    if (format.bitCount <= 8) {
        format.colours.resize(std::size_t{1} << format.bitCount, OpaqueBlack);
    }
    return true;
}

// Pixels are packed from the most significant bit: at 4 bits x 0 uses shift 4 and x 1 shift 0; at
// 2 bits x 3 uses shift 8 - 2 * 4 = 0.
void DecodeIndexedRow(const std::uint8_t* source, const TDibFormat& format, std::uint32_t* target) {
    const std::uint32_t bits = format.bitCount;
    const std::uint32_t perByte = 8 / bits;
    const std::uint32_t mask = (1u << bits) - 1;
    for (std::int32_t x = 0; x < format.width; ++x) {
        const std::uint8_t byte = source[x / perByte];
        const std::uint32_t shift = 8 - bits * (x % perByte + 1);
        target[x] = format.colours[(byte >> shift) & mask];
    }
}

// Reads 16-bit or 32-bit little-endian pixels. With no masks given it uses 5-5-5 for 16 bits and
// 8-8-8 for 32, with alpha in the top byte only when keepAlpha. Without keepAlpha every pixel is
// opaque.
void DecodeMaskedRow(const std::uint8_t* source, const TDibFormat& format, bool keepAlpha,
                     std::uint32_t* target) {
    const bool sixteen = format.bitCount == 16;
    std::uint32_t masks[4];
    std::copy(std::begin(format.masks), std::end(format.masks), masks);
    if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0) {
        masks[0] = sixteen ? 0x7C00 : 0xFF0000;
        masks[1] = sixteen ? 0x03E0 : 0x00FF00;
        masks[2] = sixteen ? 0x001F : 0x0000FF;
        masks[3] = sixteen || !keepAlpha ? 0 : 0xFF000000;
    }
    const TChannel red(masks[0]);
    const TChannel green(masks[1]);
    const TChannel blue(masks[2]);
    const TChannel alpha(keepAlpha ? masks[3] : 0);
    for (std::int32_t x = 0; x < format.width; ++x) {
        std::uint32_t pixel;
        if (sixteen) {
            pixel = source[2 * x] | (std::uint32_t{source[2 * x + 1]} << 8);
        } else {
            const std::uint8_t* p = source + 4 * x;
            pixel = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                    (std::uint32_t{p[3]} << 24);
        }
        const std::uint8_t a = alpha.Present() ? alpha.Of(pixel) : 255;
        target[x] = PremultipliedPixel(red.Of(pixel), green.Of(pixel), blue.Of(pixel), a);
    }
}

// One byte per pixel, 0 or 1, stored top-down like the pixels; rows past those decoded stay 0.
void RecordIndexBits(TQmByteReader bits, const TDibFormat& format, std::int64_t stride,
                     std::int64_t rows, TQmDib& dib) {
    std::vector<std::uint8_t> indexBits(static_cast<std::size_t>(format.width) * format.height, 0);
    for (std::int64_t i = 0; i < rows; ++i) {
        const std::uint8_t* source = bits.Data() + i * stride;
        const std::int64_t y = format.topDown ? i : format.height - 1 - i;
        std::uint8_t* target = indexBits.data() + y * format.width;
        for (std::int32_t x = 0; x < format.width; ++x) {
            target[x] = (source[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    dib.SetIndexBits(std::move(indexBits));
}

void DecodeUncompressed(TQmByteReader bits, const TDibFormat& format, bool keepAlpha, TQmDib& dib) {
    // Rows are padded to 4 bytes: width 10 at 24 bits is 240 bits, so (240 + 31) / 32 * 4 = 32
    // bytes.
    const std::int64_t stride = (std::int64_t{format.width} * format.bitCount + 31) / 32 * 4;
    // A short block gives the rows it holds; the rest stay transparent.
    const std::int64_t rows =
        std::min<std::int64_t>(format.height, static_cast<std::int64_t>(bits.Size()) / stride);
    for (std::int64_t i = 0; i < rows; ++i) {
        const std::uint8_t* source = bits.Data() + i * stride;
        // In a bottom-up bitmap the first stored row lands at height - 1.
        const std::int32_t y =
            static_cast<std::int32_t>(format.topDown ? i : format.height - 1 - i);
        std::uint32_t* target = dib.Row(y);
        if (format.bitCount <= 8) {
            DecodeIndexedRow(source, format, target);
        } else if (format.bitCount == 24) {
            for (std::int32_t x = 0; x < format.width; ++x) {
                target[x] = OpaquePixel(source[3 * x + 2], source[3 * x + 1], source[3 * x]);
            }
        } else {
            DecodeMaskedRow(source, format, keepAlpha, target);
        }
    }
    // Only 1-bit images keep their indices, for Recoloured.
    if (format.bitCount == 1) {
        RecordIndexBits(bits, format, stride, rows, dib);
    }
}

/// Run-length coded rows, bottom row first. Runs that overflow a row or the bitmap are cut off.
void DecodeRunLength(TQmByteReader bits, const TDibFormat& format, TQmDib& dib) {
    const bool four = format.compression == BiRle4;
    std::int64_t x = 0;
    std::int64_t row = 0;  // counted from the bottom
    // Writes one table colour at x in the current row, turned into a top-down row. Masking to 4 or
    // 8 bits keeps the index inside the padded table.
    const auto put = [&](std::uint32_t index) {
        if (x < format.width && row < format.height) {
            dib.Row(static_cast<std::int32_t>(format.height - 1 - row))[x] =
                format.colours[index & (four ? 15 : 255)];
        }
        ++x;
    };
    // Each command starts with two bytes. A non-zero count repeats the value that many times; in
    // RLE4 the high and low nibbles alternate, so count 5 with 0x12 gives 1, 2, 1, 2, 1.
    while (bits.Has(2) && row < format.height) {
        const std::uint8_t count = bits.U8();
        const std::uint8_t value = bits.U8();
        if (count > 0) {
            for (std::uint32_t i = 0; i < count; ++i) {
                put(four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
            }
            continue;
        }
        // Escapes: 0 ends the line, 1 ends the bitmap, 2 moves right and up by the next two bytes,
        // and larger values start an absolute run of that many pixels.
        if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            x += bits.U8();
            row += bits.U8();
        } else {
            // Absolute runs are padded to an even byte count: RLE8 with 3 pixels reads 3 bytes and
            // skips 1; RLE4 with 5 pixels reads 3 bytes and skips 1; RLE4 with 4 pixels reads 2
            // and skips none.
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            const std::uint8_t* run = bits.Bytes(bytes);
            if (run == nullptr) {
                break;
            }
            for (std::uint32_t i = 0; i < value; ++i) {
                put(four ? (i % 2 == 0 ? run[i / 2] >> 4 : run[i / 2] & 15) : run[i]);
            }
            if (bytes % 2 != 0) {
                bits.Skip(1);
            }
        }
    }
}

}  // namespace

// Pixels start as 0, transparent black, so parts that no decoder writes stay transparent.
TQmDib::TQmDib(std::int32_t width, std::int32_t height)
    : fWidth(width), fHeight(height), fPixels(static_cast<std::size_t>(width) * height, 0u) {}

// Alpha is kept as it is. The surface is marked dirty because cairo may hold data taken from the
// pixels before the change.
void TQmDib::Invert() {
    for (std::uint32_t& pixel : fPixels) {
        const std::uint32_t alpha = pixel >> 24;
        // Premultiplied: the complement of a colour channel c under alpha a is a - c.
        const std::uint32_t r = alpha - ((pixel >> 16) & 255);
        const std::uint32_t g = alpha - ((pixel >> 8) & 255);
        const std::uint32_t b = alpha - (pixel & 255);
        pixel = (alpha << 24) | (r << 16) | (g << 8) | b;
    }
    if (fSurface) {
        cairo_surface_mark_dirty(fSurface.get());
    }
}

// Only pixels exactly equal to the opaque key colour become transparent; pixels that are partly
// transparent never match.
void TQmDib::MakeTransparent(TColor key) {
    std::replace(fPixels.begin(), fPixels.end(),
                 OpaquePixel(ColorRed(key), ColorGreen(key), ColorBlue(key)), 0u);
    if (fSurface) {
        cairo_surface_mark_dirty(fSurface.get());
    }
}

// Null for bitmaps without 1-bit indices. Index 0 takes `zero` and 1 takes `one`, both opaque, in
// a new bitmap that shares nothing with this one.
std::shared_ptr<TQmDib> TQmDib::Recoloured(TColor zero, TColor one) const {
    if (fIndexBits.empty()) {
        return nullptr;
    }
    auto copy = std::make_shared<TQmDib>(fWidth, fHeight);
    copy->SetTopDown(fTopDown);
    copy->fIndexBits = fIndexBits;
    const std::uint32_t colours[2] = {
        OpaquePixel(ColorRed(zero), ColorGreen(zero), ColorBlue(zero)),
        OpaquePixel(ColorRed(one), ColorGreen(one), ColorBlue(one))};
    for (std::size_t i = 0; i < fIndexBits.size(); ++i) {
        copy->fPixels[i] = colours[fIndexBits[i]];
    }
    return copy;
}

// On the first call the surface is built over fPixels itself, with a stride of width * 4, so the
// pixel vector must keep its storage while the surface exists. Null when cairo could not create
// it.
cairo_surface_t* TQmDib::Surface() {
    if (!fSurface) {
        fSurface.reset(
            cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(fPixels.data()),
                                                CAIRO_FORMAT_ARGB32, fWidth, fHeight, fWidth * 4));
    }
    return cairo_surface_status(fSurface.get()) == CAIRO_STATUS_SUCCESS ? fSurface.get() : nullptr;
}

// Both readers must be usable and the header valid, or the result is null. keepAlpha only affects
// 16-bit and 32-bit pixels.
std::shared_ptr<TQmDib> DecodeDib(TQmByteReader info, TQmByteReader bits, std::uint32_t usage,
                                  bool keepAlpha, const std::vector<TColor>* palette) {
    TDibFormat format;
    if (!info.Ok() || !bits.Ok() || !ParseDibInfo(info, usage, palette, format)) {
        return nullptr;
    }
    auto dib = std::make_shared<TQmDib>(format.width, format.height);
    dib->SetTopDown(format.topDown);
    if (format.compression == BiRle8 || format.compression == BiRle4) {
        DecodeRunLength(bits, format, *dib);
    } else {
        DecodeUncompressed(bits, format, keepAlpha, *dib);
    }
    return dib;
}

// Skips the first two bytes, then reads width, height, bytes per row, planes and bits per pixel.
// Only one plane of 1, 24 or 32 bits is taken, and each row must hold at least width * bits
// rounded up to bytes. Rows are stored top-down.
std::shared_ptr<TQmDib> DecodeBitmap16(TQmByteReader bitmap) {
    bitmap.Skip(2);
    const std::int32_t width = bitmap.I16();
    const std::int32_t height = bitmap.I16();
    const std::int32_t widthBytes = bitmap.I16();
    const std::uint8_t planes = bitmap.U8();
    const std::uint8_t bitsPixel = bitmap.U8();
    if (!bitmap.Ok() || width <= 0 || height <= 0 || std::int64_t{width} * height > MaxDibPixels ||
        planes != 1 || (bitsPixel != 1 && bitsPixel != 24 && bitsPixel != 32) ||
        widthBytes < (std::int64_t{width} * bitsPixel + 7) / 8) {
        return nullptr;
    }
    const std::uint8_t* bits = bitmap.Bytes(static_cast<std::size_t>(widthBytes) * height);
    if (bits == nullptr) {
        return nullptr;
    }
    auto dib = std::make_shared<TQmDib>(width, height);
    dib->SetTopDown(true);
    std::vector<std::uint8_t> indexBits;
    if (bitsPixel == 1) {
        indexBits.resize(static_cast<std::size_t>(width) * height);
    }
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* source = bits + static_cast<std::size_t>(y) * widthBytes;
        std::uint32_t* target = dib->Row(y);
        for (std::int32_t x = 0; x < width; ++x) {
            if (bitsPixel == 1) {
                const std::uint8_t bit = (source[x / 8] >> (7 - x % 8)) & 1;
                indexBits[static_cast<std::size_t>(y) * width + x] = bit;
                // A set bit is opaque white and a clear bit opaque black.
                target[x] = bit != 0 ? 0xFFFFFFFFu : OpaqueBlack;
            } else {
                const std::uint8_t* p = source + x * (bitsPixel / 8);
                // Bytes are blue, green, red; at 32 bits the fourth byte is ignored.
                target[x] = OpaquePixel(p[2], p[1], p[0]);
            }
        }
    }
    if (bitsPixel == 1) {
        dib->SetIndexBits(std::move(indexBits));
    }
    return dib;
}

// Parses the header once only to find where the bits start; DecodeDib then parses the header part
// again and decodes the rest, always without keeping alpha.
std::shared_ptr<TQmDib> DecodePackedDib(TQmByteReader packed, std::uint32_t usage,
                                        const std::vector<TColor>* palette) {
    TDibFormat format;
    if (!packed.Ok() || !ParseDibInfo(packed, usage, palette, format)) {
        return nullptr;
    }
    return DecodeDib(packed.Sub(0, format.infoEnd),
                     packed.Sub(format.infoEnd, packed.Size() - format.infoEnd), usage, false,
                     palette);
}

}  // namespace quillmere::metafile
