/*
 * Decodes a PCX image from a stream. The 128-byte header is parsed, checked against the five
 * layouts the converter knows and against what the remaining data could hold, and only then is the
 * whole remainder read into memory. The palette comes from the header or from the trailing 768
 * bytes, the parameters are filled, and the bitmap is allocated last. TPcxDecoder then expands the
 * run-length code one line of all planes at a time, and TLineConverter turns each line into a qm1g
 * or qm24RGB row.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "image/global_settings.h"
#include "io/byte_order.h"
#include "io/limits.h"
#include "io/pcx/pcx.h"

namespace quillmere {

namespace {

constexpr std::int64_t HeaderSize = 128;
// 256 palette entries of three bytes each.
constexpr std::int64_t TrailingPaletteSize = 768;

/// The header fields the decoder needs.
struct TPcxHeader {
    std::int32_t Version = 0;
    bool Coded = false;
    std::int32_t BitsPerPixel = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t DpiX = 0;
    std::int32_t DpiY = 0;
    std::array<TRGB, 16> Palette{};
    std::int32_t Planes = 0;
    // Kept 64-bit so that LineBytes and the size check in DataCanHoldImage cannot overflow.
    std::int64_t BytesPerLine = 0;

    bool IsLayout(std::int32_t bits, std::int32_t planes) const {
        return BitsPerPixel == bits && Planes == planes;
    }
    /// One of the five layouts the decoder knows.
    bool IsKnownLayout() const {
        return IsLayout(8, 1) || IsLayout(4, 1) || IsLayout(1, 1) || IsLayout(8, 3) ||
               IsLayout(1, 4);
    }
    // Bytes of one decoded line over all planes; for example 100 bytes a plane in 3 planes gives
    // 300.
    std::int64_t LineBytes() const { return BytesPerLine * Planes; }
};

/// Parses the header; false when it is refused: not a PCX manufacturer byte, more than 8 bits a
/// pixel, an unknown encoding, an empty or inverted window, or lines too short for the width.
bool ParseHeader(const std::uint8_t* bytes, TPcxHeader& header) {
    // Refuses a manufacturer byte other than 10, more than 8 bits a pixel, and an encoding byte
    // above 1.
    if (bytes[0] != 10 || bytes[3] > 8 || bytes[2] > 1) {
        return false;
    }
    header.Version = bytes[1];
    header.Coded = bytes[2] == 1;
    header.BitsPerPixel = bytes[3];
    const std::int32_t xMin = GetLE16(bytes + 4);
    const std::int32_t yMin = GetLE16(bytes + 6);
    const std::int32_t xMax = GetLE16(bytes + 8);
    const std::int32_t yMax = GetLE16(bytes + 10);
    header.DpiX = GetLE16(bytes + 12);
    header.DpiY = GetLE16(bytes + 14);
    for (std::size_t i = 0; i < header.Palette.size(); ++i) {
        // The file stores red, green, blue; the braces take blue first, the memory order of TRGB
        // that the writer's qm24RGB rows also use.
        header.Palette[i] = TRGB{bytes[18 + 3 * i], bytes[17 + 3 * i], bytes[16 + 3 * i]};
    }
    header.Planes = bytes[65];
    header.BytesPerLine = GetLE16(bytes + 66);
    // Zero bits a pixel would pass the line-length test with any line length, so it is refused
    // here.
    if (xMax < xMin || yMax < yMin || header.BitsPerPixel == 0) {
        return false;
    }
    // The window is inclusive: xMin 0 and xMax 639 give 640 pixels.
    header.Width = xMax - xMin + 1;
    header.Height = yMax - yMin + 1;
    // For example, 10 pixels of 4 bits need (40 + 7) / 8 = 5 bytes. Longer lines are allowed; the
    // converter reads only the bytes it needs from each plane.
    const std::int64_t neededBytes = (std::int64_t{header.Width} * header.BitsPerPixel + 7) / 8;
    return header.BytesPerLine >= neededBytes;
}

/// The run-length decoder over the file's data. A run may carry over from one line into the
/// next, so its remainder is kept between lines.
class TPcxDecoder {
  public:
    TPcxDecoder(std::span<const std::uint8_t> data, bool coded) : fData(data), fCoded(coded) {}

    /// Fills `line` completely; false when the data ends first.
    bool Fill(std::span<std::uint8_t> line) {
        if (!fCoded) {
            // fPosition never passes the data size, so the subtraction cannot wrap.
            if (fData.size() - fPosition < line.size()) {
                return false;
            }
            std::memcpy(line.data(), fData.data() + fPosition, line.size());
            fPosition += line.size();
            return true;
        }
        std::size_t filled = 0;
        while (filled < line.size()) {
            // A run left over from the previous line is used up first.
            if (fRunLeft == 0 && !NextRun()) {
                return false;
            }
            const std::size_t take = std::min(fRunLeft, line.size() - filled);
            std::memset(line.data() + filled, fRunValue, take);
            filled += take;
            fRunLeft -= take;
        }
        return true;
    }

  private:
    /// Reads the next run; a run of length 0 decodes to nothing and the next code follows.
    bool NextRun() {
        while (fPosition < fData.size()) {
            const std::uint8_t code = fData[fPosition++];
            // A byte below 0xC0 is one literal byte.
            if (code < 0xC0) {
                fRunValue = code;
                fRunLeft = 1;
                return true;
            }
            // A count byte at the very end, with no value after it, ends the data.
            if (fPosition >= fData.size()) {
                return false;
            }
            fRunValue = fData[fPosition++];
            // The low six bits give the count: 0xC5 0x20 decodes to five bytes of 0x20.
            fRunLeft = code - 0xC0u;
            if (fRunLeft > 0) {
                return true;
            }
        }
        return false;
    }

    std::span<const std::uint8_t> fData;
    bool fCoded;
    std::size_t fPosition = 0;
    std::size_t fRunLeft = 0;
    std::uint8_t fRunValue = 0;
};

/// Whether the data can hold the image at all. Every two coded bytes give at most 63 bytes, so
/// a small file that claims a huge image is refused before any memory is taken for it.
bool DataCanHoldImage(const TPcxHeader& header, std::int64_t dataSize) {
    const std::int64_t decoded = header.LineBytes() * header.Height;
    // Each pair of coded bytes yields at most 63 bytes, and an odd last byte is counted as a whole
    // pair. For example, 1001 bytes allow 501 × 63 = 31563 decoded bytes; a header that claims 300
    // × 200 = 60000 is refused.
    const std::int64_t most = header.Coded ? (dataSize + 1) / 2 * 63 : dataSize;
    return decoded <= most;
}

/// Converts one decoded line (all planes) into row y of the bitmap.
class TLineConverter {
  public:
    TLineConverter(const TPcxHeader& header, const std::array<TRGB, 256>& palette)
        : fHeader(header), fPalette(palette) {}

    void Convert(std::span<const std::uint8_t> line, std::uint8_t* row) const {
        const auto bytesPerLine = static_cast<std::size_t>(fHeader.BytesPerLine);
        const std::int32_t width = fHeader.Width;
        // Only the palette and three-plane layouts write through this view; the one-bit layout
        // copies packed bits.
        auto* pixels = reinterpret_cast<TRGB*>(row);
        if (fHeader.IsLayout(1, 1)) {
            // qm1g rows pack their bits as the file does, so the first (width + 7) / 8 bytes are
            // copied and the line padding is dropped.
            std::memcpy(row, line.data(), static_cast<std::size_t>((width + 7) / 8));
        } else if (fHeader.IsLayout(8, 1)) {
            for (std::int32_t x = 0; x < width; ++x) {
                pixels[x] = fPalette[line[static_cast<std::size_t>(x)]];
            }
        } else if (fHeader.IsLayout(4, 1)) {
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint8_t byte = line[static_cast<std::size_t>(x >> 1)];
                // The high nibble holds the even pixel: byte 0x3A gives index 3 at x = 0 and index
                // 10 at x = 1.
                pixels[x] = fPalette[x % 2 == 0 ? byte >> 4 : byte & 0x0F];
            }
        } else if (fHeader.IsLayout(8, 3)) {
            // The planes follow one another in the line, each BytesPerLine long.
            const std::uint8_t* red = line.data();
            const std::uint8_t* green = red + bytesPerLine;
            const std::uint8_t* blue = green + bytesPerLine;
            for (std::int32_t x = 0; x < width; ++x) {
                pixels[x] = TRGB{blue[x], green[x], red[x]};
            }
        } else {
            // Four planes of one bit: plane n gives bit n of the header palette index.
            for (std::int32_t x = 0; x < width; ++x) {
                const auto byte = static_cast<std::size_t>(x >> 3);
                const int shift = 7 - (x & 7);
                int index = 0;
                for (std::size_t plane = 0; plane < 4; ++plane) {
                    // Pixel 0 reads bit 7 of each plane's first byte; the four bits give an index
                    // from 0 to 15.
                    index |= ((line[plane * bytesPerLine + byte] >> shift) & 1) << plane;
                }
                pixels[x] = fPalette[static_cast<std::size_t>(index)];
            }
        }
    }

  private:
    const TPcxHeader& fHeader;
    const std::array<TRGB, 256>& fPalette;
};

/// The palette the pixels index: the 768 bytes at the end of the file for 8 bits, else the
/// header's 16 entries.
std::array<TRGB, 256> PixelPalette(const TPcxHeader& header, std::span<const std::uint8_t> data) {
    std::array<TRGB, 256> palette{};
    if (header.IsLayout(8, 1)) {
        // The caller has made sure the data holds at least these 768 bytes.
        const std::uint8_t* bytes = data.data() + data.size() - TrailingPaletteSize;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            palette[i] = TRGB{bytes[3 * i + 2], bytes[3 * i + 1], bytes[3 * i]};
        }
    } else {
        // Entries past the header's 16 stay zero.
        std::copy(header.Palette.begin(), header.Palette.end(), palette.begin());
    }
    return palette;
}

void FillParams(const TPcxHeader& header, const std::array<TRGB, 256>& palette,
                TQmIOParams& params) {
    params.Width = header.Width;
    params.Height = header.Height;
    params.OriginalWidth = header.Width;
    params.OriginalHeight = header.Height;
    params.ImageCount = 1;
    params.PCX_Version = header.Version;
    params.PCX_Compression = header.Coded ? qmPCX_RLE : qmPCX_UNCOMPRESSED;
    params.BitsPerSample = header.BitsPerPixel;
    params.SamplesPerPixel = header.Planes;
    std::int32_t colours = 0;
    // Four one-bit planes are reported as one sample of 4 bits, since they index 16 colours.
    if (header.IsLayout(1, 4)) {
        params.BitsPerSample = 4;
        params.SamplesPerPixel = 1;
        colours = 16;
    } else if (header.Planes == 1) {
        // For example, 8 bits give 256 colours and 1 bit gives 2; three planes give none, so the
        // colour map is left empty.
        colours = 1 << header.BitsPerPixel;
    }
    params.FreeColorMap();
    params.ColorMap.assign(palette.begin(), palette.begin() + colours);
    params.ColorMapCount = colours;
    // A zero resolution on either axis replaces both values with the global defaults.
    if (header.DpiX == 0 || header.DpiY == 0) {
        params.SetDpiX(QmGlobalSettings().DefaultDPIX);
        params.SetDpiY(QmGlobalSettings().DefaultDPIY);
    } else {
        params.SetDpiX(header.DpiX);
        params.SetDpiY(header.DpiY);
    }
}

void DecodeRows(const TPcxHeader& header, std::span<const std::uint8_t> data,
                const std::array<TRGB, 256>& palette, TQmBitmap& bitmap,
                const TProgressRec& progress) {
    TPcxDecoder decoder(data, header.Coded);
    const TLineConverter converter(header, palette);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(header.LineBytes()));
    TRowProgress rowProgress(progress, header.Height);
    for (std::int32_t y = 0; y < header.Height; ++y) {
        // A cancel is honoured between rows, which leaves the remaining rows as they were
        // allocated.
        if (progress.IsAborting()) {
            return;
        }
        if (!decoder.Fill(line)) {
            // The row number in the message counts from 1.
            progress.Fail({lfCutShort,
                           {"LoadDataEndsAtRow", "the data ends at row %1"},
                           {std::to_string(y + 1)}});
            return;
        }
        converter.Convert(line, bitmap.RowPointer(y));
        rowProgress.Report(y + 1);
    }
}

}  // namespace

void ReadPCXStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                   const TProgressRec& progress) {
    // Counts from the current position, so a PCX image embedded further into the stream is
    // measured correctly.
    const std::int64_t available = stream.Size() - stream.Position();
    std::array<std::uint8_t, HeaderSize> headerBytes{};
    TPcxHeader header;
    // The size test catches a short stream before anything is read.
    if (available < HeaderSize || !stream.ReadExact(headerBytes.data(), HeaderSize)) {
        progress.Fail({lfCutShort, NoRoomForHeader, {"PCX"}});
        return;
    }
    if (!ParseHeader(headerBytes.data(), header)) {
        progress.Fail({lfNotThisType, {"LoadNoPcxHeader", "no PCX header"}});
        return;
    }
    if (!header.IsKnownLayout()) {
        progress.Fail({lfUnsupported,
                       {"LoadPcxLayout", "%1 bits in %2 planes"},
                       {std::to_string(header.BitsPerPixel), std::to_string(header.Planes)}});
        return;
    }
    // For 8 bits per pixel this also holds the trailing palette, so the check below can only
    // overestimate what the runs give.
    const std::int64_t dataSize = available - HeaderSize;
    const bool needsTrailingPalette = header.IsLayout(8, 1);
    // Both size checks come before the pixel budget and before any allocation, so a tiny file
    // cannot cause a large one.
    if (!DataCanHoldImage(header, dataSize) ||
        (needsTrailingPalette && dataSize < TrailingPaletteSize)) {
        progress.Fail({lfCutShort,
                       {"LoadPcxDataTooSmall", "%1 x %2 pixels in %3 bytes of data"},
                       {std::to_string(header.Width), std::to_string(header.Height),
                        std::to_string(dataSize)}});
        return;
    }
    // The helper returns a failure record only when the image is too large.
    if (auto overBudget = OverPixelBudget(header.Width, header.Height)) {
        progress.Fail(std::move(*overBudget));
        return;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(dataSize));
    if (!stream.ReadExact(data.data(), dataSize)) {
        progress.Fail({lfCutShort, {"LoadDataUnreadable", "the data cannot be read"}});
        return;
    }
    // Reading the data of a large image takes a moment: a request that came meanwhile spares
    // the image's memory too.
    if (progress.IsAborting()) {
        return;
    }
    // Parameters are filled before the bitmap is allocated, so a failed allocation still leaves
    // size and palette in params.
    const std::array<TRGB, 256> palette = PixelPalette(header, data);
    FillParams(header, palette, params);
    // Only the one-bit, one-plane layout keeps its packed bits; every other layout is expanded to
    // 24-bit colour.
    const TQmPixelFormat format = header.IsLayout(1, 1) ? qm1g : qm24RGB;
    if (!bitmap.Allocate(header.Width, header.Height, format)) {
        progress.Fail(NoMemoryFor(header.Width, header.Height));
        return;
    }
    // A failure here leaves the bitmap allocated, with the rows decoded so far.
    DecodeRows(header, data, palette, bitmap, progress);
}

}  // namespace quillmere
