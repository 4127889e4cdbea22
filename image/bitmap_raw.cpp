/*
 * Reads and writes a raw bitmap block: a signature, a header of image settings and palette, the
 * pixel rows, an alpha flag byte and, when that flag is 1, the alpha channel's rows and its full
 * flag. TBlockReader walks the input and, after any short read, keeps failing and yields null or
 * zero values. That lets ReadRawHeader read every field and check Ok once.
 * LoadRAWFromBufferOrStream confirms that all rows and the alpha block fit before it touches the
 * image. SaveRAWToBufferOrStream writes the same fields in the same order, so the two functions
 * must change together.
 */
#include <algorithm>
#include <cstring>
#include <string_view>

#include "image/bitmap.h"

namespace quillmere {

namespace {

constexpr std::string_view RawSignature = "QMBITMAP_RAW";

/// Reads little-endian fields from a block, remembering when the block ran out.
class TBlockReader {
  public:
    TBlockReader(const std::uint8_t* data, std::size_t size) : fData(data), fSize(size) {}

    bool Ok() const { return fOk; }
    std::size_t Remaining() const { return fSize - fPos; }

    // Returns count bytes and advances, or null when fewer remain; after one failure every later
    // call fails too, even for zero bytes.
    const std::uint8_t* Take(std::size_t count) {
        if (!fOk || count > Remaining()) {
            fOk = false;
            return nullptr;
        }
        const std::uint8_t* bytes = fData + fPos;
        fPos += count;
        return bytes;
    }
    template <typename T>
    T Get() {
        // Value-initialised, so a short read yields zero; callers can tell that from a stored zero
        // only through Ok().
        T value{};
        if (const std::uint8_t* bytes = Take(sizeof(T))) {
            std::memcpy(&value, bytes, sizeof(T));
        }
        return value;
    }

  private:
    const std::uint8_t* fData;
    std::size_t fSize;
    std::size_t fPos = 0;
    bool fOk = true;
};

// Appends the value's bytes as they lie in memory, the counterpart of TBlockReader::Get.
template <typename T>
void Put(std::vector<std::uint8_t>& out, T value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

/// The fields before the pixel rows.
struct TRawHeader {
    std::vector<TRGB> Palette;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    TQmPixelFormat Format = qmnull;
    bool Full = false;
    std::int32_t PaletteUsed = 0;
    double BlackValue = 0;
    double WhiteValue = 0;
    std::int32_t BitAlignment = 32;
};

// The fixed fields take 75 bytes plus 3 per palette entry, so a 256-entry palette puts the rows at
// byte 843.
bool ReadRawHeader(TBlockReader& in, TRawHeader& header) {
    const std::uint8_t* signature = in.Take(RawSignature.size());
    // The int32 after the signature is written as 0 and only has to be non-negative.
    if (signature == nullptr ||
        std::memcmp(signature, RawSignature.data(), RawSignature.size()) != 0 ||
        in.Get<std::int32_t>() < 0) {
        return false;
    }
    const auto paletteCount = in.Get<std::uint32_t>();
    // Bounding the count by the bytes left, three per entry, keeps a corrupt count from a huge
    // resize and guarantees every Take(3) below succeeds.
    if (!in.Ok() || paletteCount > in.Remaining() / 3) {
        return false;
    }
    header.Palette.resize(paletteCount);
    for (TRGB& entry : header.Palette) {
        const std::uint8_t* bgr = in.Take(3);
        // Stored blue, green, red, the order the saver writes them.
        entry = TRGB{bgr[0], bgr[1], bgr[2]};
    }
    header.Width = in.Get<std::int32_t>();
    header.Height = in.Get<std::int32_t>();
    const auto format = in.Get<std::uint8_t>();
    header.Full = in.Get<std::uint8_t>() != 0;
    header.PaletteUsed = in.Get<std::int32_t>();
    header.BlackValue = in.Get<double>();
    header.WhiteValue = in.Get<double>();
    // Channel offsets, their switch and the contrast belong to image views, which this
    // program has not; they are read past.
    in.Take(4 * 4 + 1 + 4);
    header.BitAlignment = in.Get<std::int32_t>();
    header.Format = static_cast<TQmPixelFormat>(format);
    // Ok() covers every read above; the range test rejects qmnull and values past the last format.
    return in.Ok() && format > qmnull && format < QmPixelFormatCount && header.Width > 0 &&
           header.Height > 0 &&
           (header.BitAlignment == 8 || header.BitAlignment == 16 || header.BitAlignment == 32);
}

}  // namespace

bool TQmBitmap::LoadRAWFromBufferOrStream(const std::uint8_t* data, std::size_t size) {
    TBlockReader in(data, size);
    TRawHeader header;
    if (!ReadRawHeader(in, header)) {
        return false;
    }
    const std::int64_t rowLen =
        QmRowLen(header.Width, BitsPerPixelOf(header.Format), header.BitAlignment);
    // The alpha channel keeps the default alignment of a fresh image, whatever the image's own.
    const std::int64_t alphaRowLen = QmRowLen(header.Width, 8, 32);
    const auto pixelBytes =
        static_cast<std::uint64_t>(rowLen) * static_cast<std::uint64_t>(header.Height);
    // Check the rows are there before the image is touched.
    if (rowLen <= 0 || pixelBytes + 1 > in.Remaining()) {
        return false;
    }
    // size - Remaining() is the read position, so this peeks at the flag byte after the rows
    // without moving the reader.
    const std::uint8_t hasAlpha = data[size - in.Remaining() + pixelBytes];
    const auto alphaBytes =
        static_cast<std::uint64_t>(alphaRowLen) * static_cast<std::uint64_t>(header.Height);
    // The subtraction cannot wrap after the check above; the +1 is the alpha channel's full flag.
    if (hasAlpha > 1 || (hasAlpha == 1 && alphaBytes + 1 > in.Remaining() - pixelBytes - 1)) {
        return false;
    }
    // Set before Allocate so the rows get the alignment rowLen was computed with.
    fBitAlignment = header.BitAlignment;
    if (!Allocate(header.Width, header.Height, header.Format)) {
        return false;
    }
    fFull = header.Full;
    fPaletteUsed = header.PaletteUsed;
    fBlackValue = header.BlackValue;
    fWhiteValue = header.WhiteValue;
    // Copies only as many entries as both palettes hold.
    for (std::size_t i = 0; i < header.Palette.size() && i < fRGBPalette.size(); ++i) {
        fRGBPalette[i] = header.Palette[i];
    }
    // Every Take here succeeds because the row bytes were checked above.
    for (std::int32_t y = 0; y < fHeight; ++y) {
        std::memcpy(RowPointer(y), in.Take(static_cast<std::size_t>(rowLen)),
                    static_cast<std::size_t>(rowLen));
    }
    // Skips the alpha flag already peeked at.
    in.Take(1);
    if (hasAlpha == 1) {
        TQmBitmap& alpha = AlphaChannel();
        for (std::int32_t y = 0; y < fHeight; ++y) {
            std::memcpy(alpha.RowPointer(y), in.Take(static_cast<std::size_t>(alphaRowLen)),
                        static_cast<std::size_t>(alphaRowLen));
        }
        alpha.SetFull(in.Get<std::uint8_t>() != 0);
    } else {
        // An image that held an alpha channel loses it when the stored one has none.
        RemoveAlphaChannel(false, 0);
    }
    // A freshly loaded image counts as unmodified.
    SetModified(false);
    return true;
}

std::vector<std::uint8_t> TQmBitmap::SaveRAWToBufferOrStream() const {
    std::vector<std::uint8_t> out(RawSignature.begin(), RawSignature.end());
    Put<std::int32_t>(out, 0);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(fRGBPalette.size()));
    for (const TRGB& entry : fRGBPalette) {
        out.insert(out.end(), {entry.b, entry.g, entry.r});
    }
    Put<std::int32_t>(out, fWidth);
    Put<std::int32_t>(out, fHeight);
    Put<std::uint8_t>(out, static_cast<std::uint8_t>(fPixelFormat));
    Put<std::uint8_t>(out, fFull ? 1 : 0);
    Put<std::int32_t>(out, fPaletteUsed);
    Put<double>(out, fBlackValue);
    Put<double>(out, fWhiteValue);
    out.insert(out.end(), 4 * 4 + 1 + 4, 0);  // channel offsets, their switch, contrast
    Put<std::int32_t>(out, fBitAlignment);
    for (std::int32_t y = 0; y < fHeight; ++y) {
        const std::uint8_t* row = RowPointer(y);
        // fRowLen bytes per row, which the loader recomputes from width, format and fBitAlignment.
        out.insert(out.end(), row, row + fRowLen);
    }
    const TQmBitmap* alpha = fAlphaChannel.get();
    Put<std::uint8_t>(out, alpha != nullptr ? 1 : 0);
    if (alpha != nullptr) {
        for (std::int32_t y = 0; y < alpha->Height(); ++y) {
            const std::uint8_t* row = alpha->RowPointer(y);
            out.insert(out.end(), row, row + alpha->RowLen());
        }
        Put<std::uint8_t>(out, alpha->Full() ? 1 : 0);
    }
    return out;
}

}  // namespace quillmere
