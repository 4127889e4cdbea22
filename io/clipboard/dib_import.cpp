/*
 * Decodes a clipboard device-independent bitmap held in memory into a TQmBitmap. DibToBitmap reads
 * the information header into a TDibHeader and rejects sizes and kinds it cannot take. Run-length
 * data goes to the BMP reader and all other data to TDibDecoder. The decoder first checks with
 * Fits that its palette or masks and every row lie inside the block, then builds its palette or
 * masks, then decodes row by row. It holds the header by reference, so it must not outlive it.
 */
#include "io/clipboard/dib_import.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "io/bmp/bmp.h"
#include "io/byte_order.h"
#include "io/stream.h"

namespace quillmere {

namespace {

struct TDibHeader {
    std::uint32_t Size = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::uint16_t BitCount = 0;
    std::uint32_t Compression = 0;
    std::int32_t XPelsPerMeter = 0;
    std::int32_t YPelsPerMeter = 0;
    std::uint32_t ColorsUsed = 0;

    // A negative height marks rows stored from top to bottom; Rows gives the magnitude either way.
    bool TopDown() const { return Height < 0; }
    std::int32_t Rows() const { return Height < 0 ? -Height : Height; }
};

/// Resolution in dots per inch from pixels per metre, halves rounded to even.
std::int32_t DpiOf(std::int32_t pelsPerMeter) {
    // For example, 3780 pixels per metre gives 3780 / 100 × 2.54 = 96.012, so 96 dpi.
    return static_cast<std::int32_t>(std::nearbyint(pelsPerMeter / 100.0 * 2.54));
}

/// A bit-field mask and what it takes to turn its bits into an 8-bit channel.
struct TChannelMask {
    std::uint32_t Mask = 0;
    int Width = 0;
};

TChannelMask MaskOf(std::uint32_t mask) {
    // The width is the run of one bits above the mask's lowest set bit: 0x07E0 has 5 zero bits
    // below and 6 ones, so Width is 6; a zero mask has width 0.
    const int low = mask == 0 ? 0 : std::countr_zero(mask);
    return {mask, mask == 0 ? 0 : std::countr_one(mask >> low)};
}

std::uint8_t ShiftToByte(std::uint32_t value, int rightShift) {
    // A negative shift moves the bits left instead; the cast keeps only the low 8 bits.
    return static_cast<std::uint8_t>(rightShift >= 0 ? value >> rightShift : value << -rightShift);
}

class TDibDecoder {
  public:
    TDibDecoder(const std::uint8_t* data, std::size_t size, const TDibHeader& header)
        : fData(data),
          fSize(size),
          fHeader(header),
          fStride((static_cast<std::int64_t>(header.Width) * header.BitCount + 31) / 32 * 4) {}

    /// Where the pixel rows start, or -1 when the layout is not one this decoder reads.
    std::int64_t PixelStart() const {
        const std::int64_t s = fHeader.Size;
        const std::int64_t colours = fHeader.ColorsUsed;
        switch (fHeader.BitCount) {
            case 1:
            case 4:
            case 8:
                // A palette of 4-byte entries follows the header: ColorsUsed entries, or 2, 16 or
                // 256 when ColorsUsed is 0.
                return s + (colours != 0 ? colours : (1 << fHeader.BitCount)) * 4;
            case 16:
            case 32:
                return s + (fHeader.Compression == BI_BITFIELDS && s == 40 ? 12 : 0);
            case 24:
                return fHeader.Compression == BI_RGB ? s : -1;
            default:
                return -1;
        }
    }

    bool Fits() const {
        const std::int64_t start = PixelStart();
        // Masks are read at offset 40 whatever the header size, so the block must reach byte 52 to
        // hold their 12 bytes.
        const bool masksPresent = fHeader.Compression != BI_BITFIELDS || fSize >= 52;
        return start >= 0 && fStride > 0 && masksPresent &&
               start + fStride * fHeader.Rows() <= static_cast<std::int64_t>(fSize);
    }

    void Decode(TQmBitmap& bitmap) {
        BuildPalette();
        BuildMasks();
        const std::uint8_t* pixels = fData + PixelStart();
        const std::int32_t rows = fHeader.Rows();
        for (std::int32_t y = 0; y < rows; ++y) {
            // Bottom-up data stores the last row of the image first, so output row 0 takes the
            // block's last row.
            const std::int32_t blockRow = fHeader.TopDown() ? y : rows - 1 - y;
            DecodeRow(pixels + fStride * blockRow, bitmap.RowPointer(y), bitmap.RowLen());
        }
        // This runs after all rows are copied: 1-bit rows are copied raw, and the palette is never
        // applied to them.
        if (fHeader.BitCount == 1 && WhiteFirstPalette()) {
            InvertAll(bitmap);
        }
    }

  private:
    /// Indices past the colours the block holds come out black.
    void BuildPalette() {
        if (fHeader.BitCount > 8) {
            return;
        }
        const std::int64_t count = (PixelStart() - fHeader.Size) / 4;
        fPalette.assign(256, TRGB{});
        for (std::int64_t i = 0; i < count && i < 256; ++i) {
            const std::uint8_t* entry = fData + fHeader.Size + 4 * i;
            fPalette[static_cast<std::size_t>(i)] = TRGB{entry[0], entry[1], entry[2]};
        }
    }

    /// 16-bit pixels without bit fields are 5-5-5. With bit fields the masks follow a plain
    /// information header, or sit inside a longer one.
    void BuildMasks() {
        if (fHeader.BitCount != 16) {
            return;
        }
        std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
        if (fHeader.Compression == BI_BITFIELDS) {
            // Fits has already made sure that the 12 bytes at offset 40 lie inside the block.
            const std::uint8_t* at = fData + 40;
            for (int i = 0; i < 3; ++i) {
                masks[i] = GetLE32(at + 4 * i);
            }
        }
        fRed = MaskOf(masks[0]);
        fGreen = MaskOf(masks[1]);
        fBlue = MaskOf(masks[2]);
    }

    /// A palette that starts with white would show the picture inverted in a black-and-white
    /// image, which stores 0 as black and 1 as white.
    bool WhiteFirstPalette() const { return fData[fHeader.Size + 2] == 255; }

    static void InvertAll(TQmBitmap& bitmap) {
        for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
            std::uint8_t* row = bitmap.RowPointer(y);
            for (std::int64_t i = 0; i < bitmap.RowLen(); ++i) {
                row[i] = static_cast<std::uint8_t>(~row[i]);
            }
        }
    }

    void Store(std::uint8_t* out, std::int32_t x, const TRGB& colour) const {
        out[3 * x] = colour.b;
        out[3 * x + 1] = colour.g;
        out[3 * x + 2] = colour.r;
    }

    void DecodeRow(const std::uint8_t* in, std::uint8_t* out, std::int64_t outLen) const {
        const std::int32_t width = fHeader.Width;
        switch (fHeader.BitCount) {
            case 1:
                // Packed 1-bit rows are copied unchanged, but never more than the shorter of the
                // output row and the stride.
                std::memcpy(out, in, static_cast<std::size_t>(std::min(outLen, fStride)));
                break;
            case 4:
                for (std::int32_t x = 0; x < width; ++x) {
                    // Two pixels share each byte, the left one in the high nibble: pixel 3 is the
                    // low nibble of byte 1.
                    const std::uint8_t byte = in[x >> 1];
                    Store(out, x, fPalette[(x & 1) == 0 ? byte >> 4 : byte & 0x0F]);
                }
                break;
            case 8:
                for (std::int32_t x = 0; x < width; ++x) {
                    Store(out, x, fPalette[in[x]]);
                }
                break;
            case 16:
                Decode16(in, out);
                break;
            case 24:
                std::memcpy(out, in, static_cast<std::size_t>(width) * 3);
                break;
            case 32:
                for (std::int32_t x = 0; x < width; ++x) {
                    // Only the first three bytes of each four are kept; the fourth is dropped.
                    std::memcpy(out + 3 * x, in + 4 * x, 3);
                }
                break;
            default:
                break;
        }
    }

    void Decode16(const std::uint8_t* in, std::uint8_t* out) const {
        // The shifts put each channel's top bit on bit 7, relying on red, green and blue masks
        // lying from high bits to low. For 5-6-5 (total 16), red 0xF800 shifts right 8 to give
        // 0xF8, green shifts right 3 to give 0xFC, and blue shifts left 3. The low bits of each
        // byte stay 0.
        const int total = fRed.Width + fGreen.Width + fBlue.Width;
        for (std::int32_t x = 0; x < fHeader.Width; ++x) {
            const std::uint32_t pixel = GetLE16(in + 2 * x);
            out[3 * x + 2] = ShiftToByte(pixel & fRed.Mask, total - 8);
            out[3 * x + 1] = ShiftToByte(pixel & fGreen.Mask, fGreen.Width + fBlue.Width - 8);
            out[3 * x] = ShiftToByte((pixel & 0xFF) & (fBlue.Mask & 0xFF), -(8 - fBlue.Width));
        }
    }

    const std::uint8_t* fData;
    std::size_t fSize;
    const TDibHeader& fHeader;
    std::int64_t fStride;
    std::vector<TRGB> fPalette;
    TChannelMask fRed, fGreen, fBlue;
};

/// Run-length rows are decoded by the BMP reader, which knows their escapes and bounds.
bool DecodeRunLength(const std::uint8_t* data, std::size_t size, TQmBitmap& bitmap) {
    TQmMemoryStream stream(std::vector<std::uint8_t>(data, data + size));
    TQmBitmap decoded;
    TQmIOParams params;
    params.NativePixelFormat = false;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    std::unique_ptr<TQmBitmap> alphaMask;
    ReadBMPData(stream, decoded, static_cast<std::int64_t>(size), true, alphaMask, true,
                progress, params);
    // On failure `bitmap` has not been touched yet, so it keeps its old image.
    if (aborting || decoded.IsEmpty()) {
        return false;
    }
    decoded.CheckFormat({qm24RGB}, true);
    bitmap.RemoveAlphaChannel(false, 0);
    bitmap.AssignImage(decoded);
    return true;
}

}  // namespace

bool DibToBitmap(const std::uint8_t* data, std::size_t size, TQmBitmap& bitmap,
                 TQmIOParams* params) {
    // 40 bytes is the smallest information header, and every field read below lies within it.
    if (size < 40) {
        return false;
    }
    TDibHeader header;
    header.Size = GetLE32(data);
    header.Width = static_cast<std::int32_t>(GetLE32(data + 4));
    header.Height = static_cast<std::int32_t>(GetLE32(data + 8));
    header.BitCount = GetLE16(data + 14);
    header.Compression = GetLE32(data + 16);
    header.XPelsPerMeter = static_cast<std::int32_t>(GetLE32(data + 24));
    header.YPelsPerMeter = static_cast<std::int32_t>(GetLE32(data + 28));
    header.ColorsUsed = GetLE32(data + 32);
    if (header.Size < 40 || header.Size > size || header.Width <= 0 || header.Height == 0 ||
        header.Height == INT32_MIN || header.ColorsUsed > 256) {
        return false;
    }
    if (header.Compression == BI_RLE8 || header.Compression == BI_RLE4) {
        if (!DecodeRunLength(data, size, bitmap)) {
            return false;
        }
    } else {
        if (header.Compression != BI_RGB && header.Compression != BI_BITFIELDS) {
            return false;
        }
        TDibDecoder decoder(data, size, header);
        // Fits is checked before Allocate, so a block too short for its rows leaves `bitmap`
        // untouched.
        if (!decoder.Fits() ||
            !bitmap.Allocate(header.Width, header.Rows(), header.BitCount == 1 ? qm1g : qm24RGB)) {
            return false;
        }
        bitmap.RemoveAlphaChannel(false, 0);
        decoder.Decode(bitmap);
    }
    if (params != nullptr) {
        // A zero or negative resolution is skipped, and the parameter keeps its value.
        if (header.XPelsPerMeter > 0) {
            params->SetDpiX(DpiOf(header.XPelsPerMeter));
        }
        if (header.YPelsPerMeter > 0) {
            params->SetDpiY(DpiOf(header.YPelsPerMeter));
        }
    }
    return true;
}

}  // namespace quillmere
