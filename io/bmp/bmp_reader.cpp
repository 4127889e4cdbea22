/*
 * Decodes BMP data into a bitmap. ReadDescription reads the file header (or takes the stream as
 * starting at the information header), then the core or information header with its palette and
 * masks. It fills the IO parameters, seeks to the pixel data and picks a pixel format. ReadBMPData
 * allocates the bitmap and passes the bit count to a TBmpDecoder method, which either walks file
 * rows bottom row first, mapped through TRowMap, or decodes run-length codes. ProbeBMPData runs
 * the same description through a silent progress record to report the shape without decoding
 * pixels.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/global_settings.h"
#include "io/bmp/bmp.h"
#include "io/byte_order.h"
#include "io/file_types.h"
#include "io/limits.h"

namespace quillmere {

namespace {

/// What the headers say, in the form the decoder needs.
struct TBmpHeader {
    std::uint16_t Type = 0;
    // Filled from the file header, or from the stream size when there is none. It stands in for an
    // unknown data length.
    std::int64_t FileSize = 0;
    // Offset of the pixel data from the start of the BMP. 0 means the reader stays where the
    // headers end.
    std::uint32_t DataOffset = 0;
    std::uint32_t HeaderSize = 0;
    std::int32_t Width = 0;
    std::int64_t Height = 0;  // as stored: negative means top-down
    std::uint16_t BitCount = 0;
    std::uint32_t Compression = BI_RGB;
    // Used as the run-length data length only when no data length is known.
    std::uint32_t ImageSize = 0;
    std::int32_t XPelsPerMeter = 0;
    std::int32_t YPelsPerMeter = 0;
    std::uint32_t ColorsUsed = 0;
    std::array<std::uint32_t, 4> Masks{};  // red, green, blue, alpha
    // Set once masks were read from the file, so SetDefaultMasks leaves them alone for bit-field
    // images.
    bool HasMasks = false;
};

/// One colour mask of 16- and 32-bit pixels: its position and width.
struct TChannelMask {
    std::uint32_t Mask = 0;
    int Shift = 0;
    int Width = 0;

    // Shift is the lowest set bit and Width is the run of set bits from there. Example: 0x03E0
    // gives Shift 5 and Width 5. A zero mask leaves both at 0, and Extract then returns 0.
    explicit TChannelMask(std::uint32_t mask) : Mask(mask) {
        if (mask == 0) {
            return;
        }
        while (((mask >> Shift) & 1u) == 0) {
            ++Shift;
        }
        // The bound on Shift + Width stops the scan at bit 31 for masks that reach the top bit.
        while (Shift + Width < 32 && ((mask >> (Shift + Width)) & 1u) != 0) {
            ++Width;
        }
    }

    /// The channel's top eight bits; narrower channels land in the high bits with the low bits
    /// zero, so a five-bit channel at full intensity reads as 248.
    std::uint8_t Extract(std::uint32_t pixel) const {
        if (Width == 0) {
            return 0;
        }
        const std::uint32_t value = (pixel & Mask) >> Shift;
        // A channel wider than eight bits keeps its top eight. Example: a 10-bit value of 1023
        // becomes 1023 >> 2 = 255.
        return static_cast<std::uint8_t>(Width >= 8 ? value >> (Width - 8) : value << (8 - Width));
    }
};

// Rounds to the nearest integer. Example: 2835 pixels per metre gives 28.35 × 2.54 = 72.0, so 72.
// A result of 0 takes the global default X resolution, for either axis.
std::int32_t DotsPerInch(std::int32_t pixelsPerMeter) {
    const auto dpi = static_cast<std::int32_t>(std::nearbyint(pixelsPerMeter / 100.0 * 2.54));
    return dpi == 0 ? QmGlobalSettings().DefaultDPIX : dpi;
}

/// Reads the 14-byte file header, or pretends one for header-less data.
/// The file header; the failure when the data does not start as a BMP or ends inside it.
std::optional<TLoadFailure> ReadFileHeader(TQmStream& stream, bool noFileHeader,
                                           TBmpHeader& header) {
    if (noFileHeader) {
        // Header-less data gets the signature value that the check in ReadFileHeader expects, and
        // the whole stream's size as its file size.
        header.Type = 0x4D42;
        header.FileSize = stream.Size();
        return std::nullopt;
    }
    std::array<std::uint8_t, 14> bytes{};
    const std::int64_t got = stream.Read(bytes.data(), bytes.size());
    // The signature is checked before the full 14 bytes are required. A short file that is not a
    // BMP is therefore reported as the wrong type rather than as cut short.
    if (got < 2) {
        return TLoadFailure{lfCutShort, {"LoadFileEmpty", "the file is empty"}};
    }
    header.Type = GetLE16(bytes.data());
    if (header.Type != 0x4D42) {
        return TLoadFailure{lfNotThisType, NoSignature, {"BM"}};
    }
    if (got < static_cast<std::int64_t>(bytes.size())) {
        return TLoadFailure{lfCutShort,
                            {"LoadNoRoomForBmpHeader", "no room for a BMP file header"}};
    }
    header.FileSize = GetLE32(bytes.data() + 2);
    header.DataOffset = GetLE32(bytes.data() + 10);
    return std::nullopt;
}

// Offsets count from the header start, where the size field sits. Height is read signed, so a
// top-down image keeps its negative value.
void TakeInfoFields(const std::uint8_t* bytes, TBmpHeader& header) {
    header.Width = static_cast<std::int32_t>(GetLE32(bytes + 4));
    header.Height = static_cast<std::int32_t>(GetLE32(bytes + 8));
    header.BitCount = GetLE16(bytes + 14);
    header.Compression = GetLE32(bytes + 16);
    header.ImageSize = GetLE32(bytes + 20);
    header.XPelsPerMeter = static_cast<std::int32_t>(GetLE32(bytes + 24));
    header.YPelsPerMeter = static_cast<std::int32_t>(GetLE32(bytes + 28));
    header.ColorsUsed = GetLE32(bytes + 32);
}

void TakeMasks(const std::uint8_t* bytes, int count, TBmpHeader& header) {
    for (int i = 0; i < count; ++i) {
        header.Masks[static_cast<std::size_t>(i)] = GetLE32(bytes + 4 * i);
    }
    header.HasMasks = true;
}

/// The palette of 4-byte entries after a Windows-style header.
void ReadPalette(TQmStream& stream, const TBmpHeader& header, TQmIOParams& params) {
    // A ColorsUsed over 256 is treated as unset. An unset count at 8 bits or fewer means the full
    // 2^bits entries; example: 4 bits gives 16 entries, 64 bytes. Images of more than 8 bits read
    // no palette here.
    std::uint32_t count = header.ColorsUsed > 256 ? 0 : header.ColorsUsed;
    if (count == 0 && header.BitCount <= 8) {
        count = 1u << header.BitCount;
    }
    if (count < 1 || header.BitCount > 8) {
        return;
    }
    std::vector<std::uint8_t> bytes(count * 4);
    stream.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    params.ColorMap.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The fourth byte of each entry is dropped.
        params.ColorMap[i] = TRGB{bytes[i * 4], bytes[i * 4 + 1], bytes[i * 4 + 2]};
    }
    params.ColorMapCount = static_cast<std::int32_t>(count);
}

// The 12-byte core header has 16-bit unsigned width and height, so it can never be top-down. Its
// palette always has the full 2^bits entries of 3 bytes each.
void ReadCoreHeader(TQmStream& stream, TBmpHeader& header, TQmIOParams& params) {
    std::array<std::uint8_t, 12> bytes{};
    stream.Read(bytes.data(), bytes.size());
    header.Width = GetLE16(bytes.data() + 4);
    header.Height = GetLE16(bytes.data() + 6);
    header.BitCount = GetLE16(bytes.data() + 10);
    params.BMP_Version = qmBMP_BMOS2V1;
    if (header.BitCount <= 8) {
        const std::uint32_t count = 1u << header.BitCount;
        std::vector<std::uint8_t> entries(count * 3);
        stream.Read(entries.data(), static_cast<std::int64_t>(entries.size()));
        params.ColorMap.resize(count);
        std::memcpy(params.ColorMap.data(), entries.data(), entries.size());
        params.ColorMapCount = static_cast<std::int32_t>(count);
    }
}

/// The information header of any other size, its palette and its colour masks. The masks of
/// bit-field images stand inside headers of 52 bytes and more (the alpha mask from 56 bytes on);
/// the OS/2 header of 64 bytes has none, and after the classic 40-byte header three masks follow.
void ReadInfoHeader(TQmStream& stream, std::int64_t headerStart, TBmpHeader& header,
                    TQmIOParams& params) {
    const std::uint32_t size = header.HeaderSize;
    // The buffer is at least 64 bytes and zeroed. The info fields and masks at offsets up to 56
    // therefore stay inside it for a short header, and the fields it lacks read as 0.
    std::vector<std::uint8_t> bytes(std::max<std::uint32_t>(size, 64), 0);
    stream.Read(bytes.data(), size);
    // Moves to the end of the header whatever its size, so masks or palette are read from where
    // they follow it.
    stream.Seek(headerStart + size);
    TakeInfoFields(bytes.data(), header);
    switch (size) {
        case 40:
            params.BMP_Version = qmBMP_BM3;
            break;
        case 64:
            params.BMP_Version = qmBMP_BMOS2V2;
            break;
        case 108:
            params.BMP_Version = qmBMP_V4;
            break;
        case 124:
            params.BMP_Version = qmBMP_V5;
            break;
        default:
            params.BMP_Version = qmBMP_BM;
            break;
    }
    const bool bitFields =
        header.Compression == BI_BITFIELDS && (header.BitCount == 16 || header.BitCount == 32);
    // Example sizes: 40 takes three masks after the header; 52 takes three from inside it; 56 and
    // more take four from inside it; 64 takes three after it.
    const bool masksInHeader = size >= 52 && size != 64;
    if (bitFields && masksInHeader) {
        TakeMasks(bytes.data() + 40, size >= 56 ? 4 : 3, header);
    } else if (bitFields) {
        std::array<std::uint8_t, 12> masks{};
        stream.Read(masks.data(), masks.size());
        TakeMasks(masks.data(), 3, header);
    }
    ReadPalette(stream, header, params);
}

/// Everything up to the pixel data; the failure when the data is not a BMP or ends inside its
/// headers.
std::optional<TLoadFailure> ReadHeaders(TQmStream& stream, bool noFileHeader, TBmpHeader& header,
                                        TQmIOParams& params) {
    if (auto failure = ReadFileHeader(stream, noFileHeader, header)) {
        return failure;
    }
    const std::int64_t headerStart = stream.Position();
    std::array<std::uint8_t, 4> sizeBytes{};
    if (!stream.ReadExact(sizeBytes.data(), sizeBytes.size())) {
        return TLoadFailure{lfCutShort,
                            {"LoadNoRoomForInfoHeader", "no room for the information header"}};
    }
    header.HeaderSize = GetLE32(sizeBytes.data());
    // A header size larger than the whole stream is refused before a buffer of that size is made.
    if (header.HeaderSize > stream.Size()) {
        return TLoadFailure{lfCutShort,
                            {"LoadInfoHeaderSize", "an information header of %1 bytes"},
                            {std::to_string(header.HeaderSize)}};
    }
    // Back to the size field, because both header readers parse from the header's first byte.
    stream.Seek(headerStart);
    // Cleared first so no palette already in params is kept when this file brings none.
    params.FreeColorMap();
    if (header.HeaderSize == 12) {
        ReadCoreHeader(stream, header, params);
    } else {
        ReadInfoHeader(stream, headerStart, header, params);
    }
    return std::nullopt;
}

/// Row addressing of the file: file rows come bottom row first unless the image is top-down.
struct TRowMap {
    std::int32_t Height = 0;
    // 0 for bottom-up files; Height - 1 for top-down files, which reverses the mapping.
    std::int32_t RowBase = 0;
    std::int32_t ImageRow(std::int32_t fileCounter) const {
        // Example with height 4: bottom-up, the first file row (counter 3) goes to image row 3;
        // top-down it goes to |3 - 3| = 0.
        return std::abs(RowBase - fileCounter);
    }
};

/// Colours of palette indices; indices beyond the file's palette are black.
std::array<TRGB, 256> IndexColours(const TQmIOParams& params) {
    // Zero-initialised, so a byte index past the palette reads black and any 8-bit index is a
    // valid position.
    std::array<TRGB, 256> colours{};
    const auto count = std::min<std::size_t>(params.ColorMap.size(), colours.size());
    std::copy_n(params.ColorMap.begin(), count, colours.begin());
    return colours;
}

/// A 1-bit image is stored as qm1g when its two colours are black and white (in either order);
/// any other palette is kept by decoding into colour pixels.
enum class TMonoPalette { BlackWhite, WhiteBlack, Coloured };

TMonoPalette ClassifyMonoPalette(const TQmIOParams& params) {
    const TRGB black{0, 0, 0};
    const TRGB white{255, 255, 255};
    // Only an exact two-entry palette qualifies; a black and white palette of other length counts
    // as Coloured.
    if (params.ColorMap.size() == 2 && params.ColorMap[0] == black && params.ColorMap[1] == white) {
        return TMonoPalette::BlackWhite;
    }
    if (params.ColorMap.size() == 2 && params.ColorMap[0] == white && params.ColorMap[1] == black) {
        return TMonoPalette::WhiteBlack;
    }
    return TMonoPalette::Coloured;
}

// A colour mask covering all 32 bits marks a 16-bit grey image.
bool IsGrey16(const TBmpHeader& header) {
    const auto& masks = header.Masks;
    return std::any_of(masks.begin(), masks.begin() + 3,
                       [](std::uint32_t mask) { return TChannelMask(mask).Width == 32; });
}

/// The decoder of the pixel data, after the headers have been read and the image allocated.
class TBmpDecoder {
  public:
    TBmpDecoder(TQmStream& stream, TQmBitmap& bitmap, const TBmpHeader& header,
                const TProgressRec& progress, const TQmIOParams& params, TRowMap rows)
        : fStream(stream),
          fBitmap(bitmap),
          fHeader(header),
          fProgress(progress),
          fRowProgress(progress, rows.Height),
          fRows(rows),
          fColours(IndexColours(params)),
          fFileRowLen((std::int64_t{header.Width} * header.BitCount + 31) / 32 * 4),
          fRow(static_cast<std::size_t>(fFileRowLen)) {}

    /// Calls `decode` with each file row, bottom row of the file first; stops at the end of the
    /// data or when Aborting is set. A partial last row is decoded with zeros for what is missing.
    template <typename TDecodeRow>
    void ForEachFileRow(TDecodeRow decode) {
        for (std::int32_t counter = fRows.Height - 1; counter >= 0; --counter) {
            // Progress is reported before the abort check, so the last report matches the row
            // about to be read.
            fRowProgress.Report(fRows.Height - 1 - counter);
            if (fProgress.IsAborting()) {
                return;
            }
            const std::int64_t got = fStream.Read(fRow.data(), fFileRowLen);
            if (got <= 0) {
                return;
            }
            // Only the bytes read are kept; the rest of the row buffer is zeroed so no data from
            // the previous row leaks in.
            std::fill(fRow.begin() + got, fRow.end(), 0);
            decode(fRow.data(), fBitmap.RowPointer(fRows.ImageRow(counter)));
            if (got < fFileRowLen) {
                return;
            }
        }
    }

    void DecodeMono(TMonoPalette palette) {
        if (palette == TMonoPalette::Coloured) {
            ForEachFileRow([this](const std::uint8_t* in, std::uint8_t* out) {
                for (std::int32_t x = 0; x < fHeader.Width; ++x) {
                    // Bit 7 of each byte is the leftmost pixel.
                    const int index = (in[x >> 3] >> (7 - (x & 7))) & 1;
                    StoreIndex(out, x, static_cast<std::uint8_t>(index));
                }
            });
            return;
        }
        // The shorter of the two row lengths, so the copy overruns neither row. A BlackWhite
        // palette copies bits as they are; WhiteBlack inverts them so that 1 still means white.
        const auto bytes = static_cast<std::size_t>(std::min(fFileRowLen, fBitmap.RowLen()));
        const bool invert = palette == TMonoPalette::WhiteBlack;
        ForEachFileRow([bytes, invert](const std::uint8_t* in, std::uint8_t* out) {
            for (std::size_t i = 0; i < bytes; ++i) {
                out[i] = invert ? static_cast<std::uint8_t>(~in[i]) : in[i];
            }
        });
    }

    /// `rleLength`: bytes of run-length data, as far as the headers tell.
    void Decode4(std::int64_t rleLength) {
        if (fHeader.Compression == BI_RGB) {
            ForEachFileRow([this](const std::uint8_t* in, std::uint8_t* out) {
                for (std::int32_t x = 0; x < fHeader.Width; ++x) {
                    const std::uint8_t byte = in[x >> 1];
                    // The high nibble holds the left pixel.
                    StoreIndex(out, x, (x & 1) != 0 ? byte & 0x0F : byte >> 4);
                }
            });
        } else {
            DecodeRLE(rleLength, true);
        }
    }

    void Decode8(std::int64_t rleLength) {
        if (fHeader.Compression == BI_RGB) {
            ForEachFileRow([this](const std::uint8_t* in, std::uint8_t* out) {
                if (fBitmap.PixelFormat() == qm8p) {
                    // qm8p rows take the indices as they are; the palette was already copied into
                    // the bitmap.
                    std::memcpy(out, in, static_cast<std::size_t>(fHeader.Width));
                    return;
                }
                for (std::int32_t x = 0; x < fHeader.Width; ++x) {
                    StoreIndex(out, x, in[x]);
                }
            });
        } else {
            DecodeRLE(rleLength, false);
        }
    }

    void Decode16() {
        if (IsGrey16(fHeader)) {
            const bool native = fBitmap.PixelFormat() == qm16g;
            ForEachFileRow([this, native](const std::uint8_t* in, std::uint8_t* out) {
                for (std::int32_t x = 0; x < fHeader.Width; ++x) {
                    if (native) {
                        std::memcpy(out + 2 * x, in + 2 * x, 2);
                    } else {
                        // The grey byte written to all three colour bytes is the high byte of the
                        // little-endian 16-bit sample.
                        std::memset(out + 3 * x, in[2 * x + 1], 3);
                    }
                }
            });
            return;
        }
        const TChannelMask red(fHeader.Masks[0]);
        const TChannelMask green(fHeader.Masks[1]);
        const TChannelMask blue(fHeader.Masks[2]);
        ForEachFileRow([&](const std::uint8_t* in, std::uint8_t* out) {
            for (std::int32_t x = 0; x < fHeader.Width; ++x, out += 3) {
                // Pixels are little-endian words; the qm24RGB output order is blue, green, red.
                const std::uint32_t word = GetLE16(in + 2 * x);
                out[0] = blue.Extract(word);
                out[1] = green.Extract(word);
                out[2] = red.Extract(word);
            }
        });
    }

    void Decode24() {
        const auto bytes = static_cast<std::size_t>(std::min(fFileRowLen, fBitmap.RowLen()));
        ForEachFileRow(
            [bytes](const std::uint8_t* in, std::uint8_t* out) { std::memcpy(out, in, bytes); });
    }

    /// 32-bit pixels; the alpha bytes go to `alphaMask` unless it is null.
    void Decode32(TQmBitmap* alphaMask) {
        const TChannelMask red(fHeader.Masks[0]);
        const TChannelMask green(fHeader.Masks[1]);
        const TChannelMask blue(fHeader.Masks[2]);
        const TChannelMask alpha(fHeader.Masks[3]);
        // Mirrors ForEachFileRow's own counter, decremented before use, so the alpha row always
        // matches the colour row being decoded.
        std::int32_t counter = fRows.Height;
        ForEachFileRow([&](const std::uint8_t* in, std::uint8_t* out) {
            --counter;
            std::uint8_t* alphaRow =
                alphaMask != nullptr ? alphaMask->RowPointer(fRows.ImageRow(counter)) : nullptr;
            for (std::int32_t x = 0; x < fHeader.Width; ++x, out += 3) {
                const std::uint32_t pixel = GetLE32(in + 4 * x);
                out[0] = blue.Extract(pixel);
                out[1] = green.Extract(pixel);
                out[2] = red.Extract(pixel);
                if (alphaRow != nullptr) {
                    alphaRow[x] = alpha.Extract(pixel);
                }
            }
        });
    }

  private:
    /// Stores a palette index: as it is in qm8p images, as its colour in qm24RGB ones.
    void StoreIndex(std::uint8_t* row, std::int32_t x, std::uint8_t index) const {
        if (fBitmap.PixelFormat() == qm8p) {
            row[x] = index;
            return;
        }
        const TRGB& colour = fColours[index];
        // Copies the three bytes of the palette colour into the pixel's place in the row.
        std::memcpy(row + 3 * static_cast<std::ptrdiff_t>(x), &colour, 3);
    }

    /// Run-length data: read in one piece (never beyond what the stream holds) and decoded code
    /// by code; every code reads only bytes inside the data and writes only inside the image.
    void DecodeRLE(std::int64_t rleLength, bool fourBit) {
        const std::int64_t available =
            std::max<std::int64_t>(fStream.Size() - fStream.Position(), 0);
        // The read is limited to what is left in the stream, and a negative length becomes 0.
        const std::int64_t length = std::clamp<std::int64_t>(rleLength, 0, available);
        std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
        data.resize(static_cast<std::size_t>(fStream.Read(data.data(), length)));

        std::size_t pos = 0;
        const auto next = [&](std::uint8_t& byte) {
            if (pos >= data.size()) {
                return false;
            }
            byte = data[pos++];
            return true;
        };
        // Decoding starts on the first file row, the same row uncompressed data starts on.
        std::int32_t counter = fRows.Height - 1;
        std::int64_t x = 0;
        std::uint8_t* row = fBitmap.RowPointer(fRows.ImageRow(counter));
        const auto put = [&](std::uint8_t index) {
            // Pixels past the width are never written beyond the row's last pixel.
            if (x < fHeader.Width) {
                StoreIndex(row, static_cast<std::int32_t>(x), index);
            } else if (!fourBit) {
                StoreIndex(row, fHeader.Width - 1, index);
            }
            ++x;
        };
        // Even positions take the high nibble. A 4-bit run of 3 with byte 0x12 therefore gives 1,
        // 2, 1.
        const auto nibble = [](std::uint8_t byte, std::int64_t i) {
            return static_cast<std::uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
        };

        std::uint8_t first = 0;
        std::uint8_t second = 0;
        while (next(first) && next(second)) {
            // An encoded run: `first` pixels of the index in `second`.
            if (first > 0) {
                for (std::int64_t i = 0; i < first; ++i) {
                    put(fourBit ? nibble(second, i) : second);
                }
                continue;
            }
            // 0 ends the line: x goes to 0 and one row on. 2 is a delta: x moves by dx and the row
            // by dy. Both stop when they pass the last row or abort is set.
            if (second == 0 || second == 2) {
                std::uint8_t dx = 0;
                std::uint8_t dy = 1;
                if (second == 2 && !(next(dx) && next(dy))) {
                    return;
                }
                x = second == 0 ? 0 : x + dx;
                counter -= dy;
                fRowProgress.Report(fRows.Height - 1 - counter);
                if (counter < 0 || fProgress.IsAborting()) {
                    return;
                }
                row = fBitmap.RowPointer(fRows.ImageRow(counter));
                continue;
            }
            // 1 ends the bitmap.
            if (second == 1) {
                return;
            }
            // An absolute run of `second` pixels, taken from the following bytes.
            const std::int64_t count = second;
            const std::int64_t bytes = fourBit ? (count + 1) / 2 : count;
            std::uint8_t byte = 0;
            for (std::int64_t i = 0; i < count; ++i) {
                if ((!fourBit || i % 2 == 0) && !next(byte)) {
                    return;
                }
                put(fourBit ? nibble(byte, i) : byte);
            }
            // Absolute runs are padded to an even byte count. Example: 3 pixels at 8 bits use 3
            // bytes plus one pad byte; 3 pixels at 4 bits use 2 bytes and no pad.
            if (bytes % 2 != 0 && !next(byte)) {
                return;
            }
        }
    }

    TQmStream& fStream;
    TQmBitmap& fBitmap;
    const TBmpHeader& fHeader;
    const TProgressRec& fProgress;
    // Turns file-row counts into progress reports over the image height.
    TRowProgress fRowProgress;
    TRowMap fRows;
    // All 256 possible indices, taken from the palette read into params.
    std::array<TRGB, 256> fColours;
    // Bytes per file row, with the 4-byte padding.
    std::int64_t fFileRowLen;
    // Buffer for one file row, refilled on each ForEachFileRow step.
    std::vector<std::uint8_t> fRow;
};

// Without bit fields, or without masks read from the file: 5-5-5 for 16 bits, and 8-8-8 with the
// top byte as alpha for 32 bits. A BI_RGB 32-bit file therefore still gets an alpha mask to
// examine.
void SetDefaultMasks(TBmpHeader& header) {
    if (header.BitCount == 16 && (header.Compression != BI_BITFIELDS || !header.HasMasks)) {
        header.Masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (header.BitCount == 32 && (header.Compression != BI_BITFIELDS || !header.HasMasks)) {
        header.Masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    }
}

TQmPixelFormat ChoosePixelFormat(const TBmpHeader& header, TMonoPalette mono,
                                 const TQmIOParams& params) {
    switch (header.BitCount) {
        case 1:
            // qm1g only for a black and white palette; any other two colours are decoded to
            // qm24RGB.
            return mono == TMonoPalette::Coloured ? qm24RGB : qm1g;
        case 4:
        case 8:
            // Indexed pixels stay qm8p only when params ask for the native format.
            return params.NativePixelFormat ? qm8p : qm24RGB;
        case 16:
            return params.NativePixelFormat && IsGrey16(header) ? qm16g : qm24RGB;
        default:
            return qm24RGB;
    }
}

void SetSampleLayout(std::uint16_t bitCount, TQmIOParams& params) {
    switch (bitCount) {
        case 1:
            params.BitsPerSample = 1;
            params.SamplesPerPixel = 1;
            break;
        case 4:
            params.BitsPerSample = 4;
            params.SamplesPerPixel = 1;
            break;
        case 8:
            params.BitsPerSample = 8;
            params.SamplesPerPixel = 1;
            break;
        // Always 5 bits for 16-bit pixels, whatever the masks say.
        case 16:
            params.BitsPerSample = 5;
            params.SamplesPerPixel = 3;
            break;
        case 24:
            params.BitsPerSample = 8;
            params.SamplesPerPixel = 3;
            break;
        case 32:
            params.BitsPerSample = 8;
            params.SamplesPerPixel = 4;
            break;
        default:
            break;
    }
}

/// Whether the decoder knows the bit count and its compression. A file it does not know fails to
/// load: a blank image in its place would be taken for the picture and, in keep mode, replace it.
bool IsSupported(const TBmpHeader& header) {
    const std::uint32_t c = header.Compression;
    switch (header.BitCount) {
        case 1:
            return c == BI_RGB;
        case 4:
            return c == BI_RGB || c == BI_RLE4;
        case 8:
            return c == BI_RGB || c == BI_RLE8;
        case 16:
        case 24:
        case 32:
            return c == BI_RGB || c == BI_BITFIELDS;
        default:
            return false;
    }
}

/// Whether every value of the mask is the same 0 or 255, which means the file has no real alpha.
bool IsUniformAlpha(const TQmBitmap& mask) {
    // The mask is allocated with the image size and is never empty when this is called. A first
    // value other than 0 or 255 already means real alpha.
    const std::uint8_t first = mask.RowPointer(0)[0];
    if (first != 0 && first != 255) {
        return false;
    }
    for (std::int32_t y = 0; y < mask.Height(); ++y) {
        const std::uint8_t* row = mask.RowPointer(y);
        if (std::any_of(row, row + mask.Width(), [first](std::uint8_t a) { return a != first; })) {
            return false;
        }
    }
    return true;
}

/// What the headers say of the image the data makes, with the parameters filled: the header,
/// the rows as they lie in the file, the run-length data's length and the pixel format.
struct TBmpImage {
    TBmpHeader Header;
    // The row count as a positive number, whichever way the file stores its rows.
    std::int64_t Height = 0;
    bool TopDown = false;
    std::int64_t RleLength = 0;
    TMonoPalette Mono{};
    // qmnull until ChoosePixelFormat sets it.
    TQmPixelFormat Format = qmnull;
};

/// Reads the headers up to the pixel data and checks them; nothing, with the failure given to
/// `progress`, when the pixels cannot be read, and for an image of no pixels (which reads as
/// an empty image).
std::optional<TBmpImage> ReadDescription(TQmStream& stream, std::int64_t dataLength,
                                         bool noFileHeader, const TProgressRec& progress,
                                         TQmIOParams& params) {
    const std::int64_t start = stream.Position();
    TBmpImage image;
    TBmpHeader& header = image.Header;
    // Resource images are read as having no file header too.
    if (auto failure = ReadHeaders(stream, noFileHeader || params.IsResource, header, params)) {
        progress.Fail(std::move(*failure));
        return std::nullopt;
    }
    // The file header's size is used when the caller knows no data length.
    if (dataLength <= 0 && header.FileSize != 0) {
        dataLength = header.FileSize;
    }
    SetDefaultMasks(header);

    image.TopDown = header.Height < 0;
    image.Height = image.TopDown ? -header.Height : header.Height;
    params.Width = header.Width;
    // The height fits int64, so negating the smallest int32 cannot overflow. Example: -2147483648
    // becomes 2147483648, which params clamp to 2147483647.
    params.Height = static_cast<std::int32_t>(std::min<std::int64_t>(image.Height, INT32_MAX));
    params.OriginalWidth = params.Width;
    params.OriginalHeight = params.Height;
    params.SetDpiX(DotsPerInch(header.XPelsPerMeter));
    params.SetDpiY(DotsPerInch(header.YPelsPerMeter));
    params.ImageCount = 1;
    if (header.Compression == BI_RGB || header.Compression == BI_BITFIELDS) {
        params.BMP_Compression = qmBMP_UNCOMPRESSED;
    } else if (header.Compression == BI_RLE8 || header.Compression == BI_RLE4) {
        params.BMP_Compression = qmBMP_RLE;
    }
    // DataOffset counts from the start of the BMP; a value of 0 leaves the reader where the
    // headers end.
    if (header.DataOffset != 0 && stream.Position() != start + header.DataOffset) {
        stream.Seek(start + header.DataOffset);
    }
    // The bytes left of the known data length after the headers. Example: 1000 bytes of data with
    // 118 bytes of headers gives 882. Without a known length, the header's ImageSize is used.
    image.RleLength = dataLength > 0 ? dataLength - (stream.Position() - start) : header.ImageSize;
    SetSampleLayout(header.BitCount, params);
    // An image with no pixels returns nothing without Fail. The parameters are already filled, and
    // the result is an empty image.
    if (params.Width == 0 || params.Height == 0) {
        return std::nullopt;
    }

    if (!IsSupported(header)) {
        progress.Fail({lfUnsupported,
                       {"LoadBmpLayout", "%1 bits per pixel with compression %2"},
                       {std::to_string(header.BitCount), std::to_string(header.Compression)}});
        return std::nullopt;
    }
    if (header.Width < 0) {
        progress.Fail({lfOther, {"LoadNegativeWidth", "a negative width"}});
        return std::nullopt;
    }
    const std::int64_t dataBytes = stream.Size() - stream.Position();
    // DeclaredSizeProblem is given the width, the height, the bytes left and the BMP
    // pixels-per-byte limit; any failure it returns ends the read.
    if (auto tooLarge =
            DeclaredSizeProblem(header.Width, image.Height, dataBytes, limits::BmpPixelsPerByte)) {
        progress.Fail(std::move(*tooLarge));
        return std::nullopt;
    }
    image.Mono = ClassifyMonoPalette(params);
    image.Format = ChoosePixelFormat(header, image.Mono, params);
    return image;
}

}  // namespace

void ReadBMPData(TQmStream& stream, TQmBitmap& bitmap, std::int64_t dataLength, bool ignoreAlpha,
                 std::unique_ptr<TQmBitmap>& alphaMask, bool noFileHeader,
                 const TProgressRec& progress, TQmIOParams& params) {
    const std::optional<TBmpImage> image =
        ReadDescription(stream, dataLength, noFileHeader, progress, params);
    if (!image) {
        return;
    }
    const TBmpHeader& header = image->Header;
    const std::int64_t height = image->Height;
    const bool topDown = image->TopDown;
    const std::int64_t rleLength = image->RleLength;
    const TMonoPalette mono = image->Mono;
    const TQmPixelFormat format = image->Format;
    if (!bitmap.Allocate(header.Width, static_cast<std::int32_t>(height), format)) {
        progress.Fail(NoMemoryFor(header.Width, height));
        return;
    }
    if (format == qm8p) {
        for (std::size_t i = 0; i < params.ColorMap.size() && i < 256; ++i) {
            bitmap.PaletteBuffer()[i] = params.ColorMap[i];
        }
        // 4-bit images use 16 palette entries; 8-bit images always use 256.
        bitmap.SetPaletteUsed(header.BitCount == 4 ? 16 : 256);
    }

    const TRowMap rows{static_cast<std::int32_t>(height),
                       topDown ? static_cast<std::int32_t>(height - 1) : 0};
    TBmpDecoder decoder(stream, bitmap, header, progress, params, rows);
    switch (header.BitCount) {
        case 1:
            decoder.DecodeMono(mono);
            break;
        case 4:
            decoder.Decode4(rleLength);
            break;
        case 8:
            decoder.Decode8(rleLength);
            break;
        case 16:
            decoder.Decode16();
            break;
        case 24:
            decoder.Decode24();
            break;
        case 32: {
            std::unique_ptr<TQmBitmap> mask;
            // A mask is made only when alpha is wanted and the format has an alpha mask. It starts
            // at 255, so rows the data never reaches stay opaque.
            if (!ignoreAlpha && header.Masks[3] != 0) {
                mask = std::make_unique<TQmBitmap>(bitmap.Width(), bitmap.Height(), qm8g);
                if (mask->IsEmpty()) {
                    progress.Fail(NoMemoryFor(header.Width, height));
                    return;
                }
                mask->Fill(255);
            }
            decoder.Decode32(mask.get());
            // A mask of all 0 or all 255 is dropped, so alphaMask is set only for mixed alpha
            // bytes.
            if (mask && !mask->IsEmpty() && !IsUniformAlpha(*mask)) {
                alphaMask = std::move(mask);
            }
            break;
        }
        default:
            break;
    }
}

std::optional<TImageShape> ProbeBMPData(TQmStream& stream, bool ignoreAlpha, TQmIOParams& params) {
    // The silent progress record keeps probe failures out of any report; they show only as an
    // empty result.
    const TSilentProgress progress;
    const std::optional<TBmpImage> image =
        ReadDescription(stream, 0, false, progress.Record(), params);
    // Whether mixed alpha bytes make an alpha channel only the pixels can tell.
    if (!image || (!ignoreAlpha && image->Header.BitCount == 32 && image->Header.Masks[3] != 0)) {
        return std::nullopt;
    }
    return TImageShape{image->Header.Width, static_cast<std::int32_t>(image->Height), image->Format,
                       false};
}

}  // namespace quillmere
