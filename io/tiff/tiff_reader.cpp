#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "image/color_models.h"
#include "image/global_settings.h"
#include "io/codecs/bit_order.h"
#include "io/codecs/ccitt_decoder.h"
#include "io/codecs/packbits.h"
#include "io/codecs/predictor.h"
#include "io/exif.h"
#include "io/jpeg/jpeg.h"
#include "io/limits.h"
#include "io/orientation.h"
#include "io/tiff/tiff.h"
#include "io/tiff/tiff_float_samples.h"
#include "io/tiff/tiff_ifd.h"
#include "io/tiff/tiff_jpeg_samples.h"
#include "io/tiff/tiff_old_jpeg.h"
#include "io/tiff/tiff_ycbcr.h"

namespace quillmere {

namespace {

enum TTag : std::uint16_t {
    TagNewSubfileType = 254,
    TagImageWidth = 256,
    TagImageLength = 257,
    TagBitsPerSample = 258,
    TagCompression = 259,
    TagPhotometric = 262,
    TagFillOrder = 266,
    TagDocumentName = 269,
    TagImageDescription = 270,
    TagStripOffsets = 273,
    TagOrientation = 274,
    TagSamplesPerPixel = 277,
    TagRowsPerStrip = 278,
    TagStripByteCounts = 279,
    TagXResolution = 282,
    TagYResolution = 283,
    TagPlanarConfig = 284,
    TagPageName = 285,
    TagXPosition = 286,
    TagYPosition = 287,
    TagT4Options = 292,
    TagResolutionUnit = 296,
    TagPageNumber = 297,
    TagPredictor = 317,
    TagColorMap = 320,
    TagTileWidth = 322,
    TagTileLength = 323,
    TagTileOffsets = 324,
    TagTileByteCounts = 325,
    TagSubIFDs = 330,
    TagExtraSamples = 338,
    TagSampleFormat = 339,
    TagJPEGTables = 347,
    TagJPEGProc = 512,
    TagJPEGInterchangeFormat = 513,
    TagXMP = 700,
    TagIPTC = 33723,
    TagPhotoshop = 34377,
    TagICCProfile = 34675,
    TagPhotoshopSourceData = 37724
};

/// What the directory of the page says about its pixels.
struct TTiffLayout {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::int32_t Samples = 1;
    std::int32_t Bits = 1;
    std::int32_t SampleFormat = 1;
    std::int32_t Photometric = 2;
    std::int32_t Planar = 1;
    std::int32_t Compression = 1;
    std::int32_t Predictor = 1;
    std::int32_t FillOrder = 1;
    std::int64_t T4Options = 0;
    std::int32_t ExtraSample = -1;  // the first ExtraSamples value; -1 without the tag
    TQmYCbCrParams YCbCr;
    bool Tiled = false;
    std::uint32_t ChunkWidth = 0;
    std::uint32_t ChunkHeight = 0;
    std::vector<std::int64_t> Offsets;
    std::vector<std::int64_t> Counts;
    std::vector<std::uint8_t> JPEGTables;
    std::vector<std::int64_t> ColorMap;
    bool BigEndian = false;

    std::int32_t Planes() const { return Planar == 2 ? Samples : 1; }
    std::int32_t SamplesPerPlanePixel() const { return Planar == 2 ? 1 : Samples; }
    std::uint64_t BitsPerChunkRow() const {
        return std::uint64_t{ChunkWidth} * static_cast<std::uint32_t>(SamplesPerPlanePixel()) *
               static_cast<std::uint32_t>(Bits);
    }
    std::uint64_t PlaneRowBytes() const {
        return (std::uint64_t{Width} * static_cast<std::uint32_t>(SamplesPerPlanePixel()) *
                    static_cast<std::uint32_t>(Bits) +
                7) /
               8;
    }
    std::uint32_t ChunksAcross() const { return (Width + ChunkWidth - 1) / ChunkWidth; }
    std::uint32_t ChunksDown() const { return (Height + ChunkHeight - 1) / ChunkHeight; }
};

/// Gives the page its pixels; false only for a page without any. A page whose size passed every
/// check can still be more than this machine has left: that ends the read at once, as a lack of
/// memory the dispatcher reports, rather than as a page that merely failed to decode.
bool AllocatePage(TQmBitmap& bitmap, std::int32_t width, std::int32_t height,
                  TQmPixelFormat format) {
    if (bitmap.Allocate(width, height, format)) {
        return true;
    }
    if (width > 0 && height > 0) {
        throw std::bad_alloc();
    }
    return false;
}

bool IsJPEGCompression(std::int32_t compression) {
    return compression == 6 || compression == 7;
}

/// How much a compression can expand its data at most, to bound what a file may ask for.
std::uint64_t MaxExpansion(std::int32_t compression) {
    switch (compression) {
        case 1:
            return 1;
        case 32773:
            return 64;
        case 8:
        case 32946:
            return 1100;
        case 5:
            return 3700;
        default:  // fax and JPEG code whole white rows or flat blocks in a few bits
            return limits::MaxJpegExpansion;
    }
}

/// The coders DecodeChunk knows.
bool IsKnownCompression(std::int32_t compression) {
    switch (compression) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 8:
        case 32946:
        case 32773:
            return true;
        default:
            return false;
    }
}

TQmIOTIFFCompression CompressionParam(std::int32_t tag, std::int64_t t4Options) {
    switch (tag) {
        case 1:
            return qmTIFF_UNCOMPRESSED;
        case 2:
            return qmTIFF_CCITT1D;
        case 3:
            return (t4Options & 1) != 0 ? qmTIFF_G3FAX2D : qmTIFF_G3FAX1D;
        case 4:
            return qmTIFF_G4FAX;
        case 5:
            return qmTIFF_LZW;
        case 6:
            return qmTIFF_OLDJPEG;
        case 7:
            return qmTIFF_JPEG;
        case 8:
            return qmTIFF_DEFLATE;
        case 32773:
            return qmTIFF_PACKBITS;
        case 32946:
            return qmTIFF_ZIP;
        default:
            return qmTIFF_UNKNOWN;
    }
}

TQmIOTIFFPhotometInterpret PhotometricParam(std::int32_t tag) {
    switch (tag) {
        case 0:
            return qmTIFF_WHITEISZERO;
        case 1:
            return qmTIFF_BLACKISZERO;
        case 3:
            return qmTIFF_RGBPALETTE;
        case 4:
            return qmTIFF_TRANSPMASK;
        case 5:
            return qmTIFF_CMYK;
        case 6:
            return qmTIFF_YCBCR;
        case 8:
            return qmTIFF_CIELAB;
        default:
            return qmTIFF_RGB;
    }
}

std::int32_t ClampedInt(std::int64_t value, std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, low, high));
}

/// Reads the layout tags with their defaults; nothing when the image cannot be described.
std::optional<TTiffLayout> ReadLayout(TQmTIFFIFDReader& ifd, bool bigEndian) {
    TTiffLayout layout;
    layout.BigEndian = bigEndian;
    const std::int64_t width = ifd.ReadInteger(TagImageWidth, 0);
    const std::int64_t height = ifd.ReadInteger(TagImageLength, 0);
    if (width <= 0 || height <= 0 || width > std::numeric_limits<std::int32_t>::max() ||
        height > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    layout.Width = static_cast<std::uint32_t>(width);
    layout.Height = static_cast<std::uint32_t>(height);
    layout.Samples = ClampedInt(ifd.ReadInteger(TagSamplesPerPixel, 1), 0, 1024);
    layout.Bits = ClampedInt(ifd.ReadInteger(TagBitsPerSample, 1), 0, 1024);
    layout.SampleFormat = ClampedInt(ifd.ReadInteger(TagSampleFormat, 1), 0, 1024);
    // Without the tag a single sample of several bits can only be grey; RGB stays the default
    // otherwise (bilevel images settle their sense from the compression further on).
    const std::int64_t photometric = layout.Samples == 1 && layout.Bits > 1 ? 1 : 2;
    layout.Photometric = ClampedInt(ifd.ReadInteger(TagPhotometric, photometric), 0, 65535);
    layout.Planar = ClampedInt(ifd.ReadInteger(TagPlanarConfig, 1), 0, 65535);
    layout.Compression = ClampedInt(ifd.ReadInteger(TagCompression, 1), 0, 65535);
    layout.Predictor = ClampedInt(ifd.ReadInteger(TagPredictor, 1), 0, 65535);
    layout.FillOrder = ifd.ReadInteger(TagFillOrder, 1) == 2 ? 2 : 1;
    layout.T4Options = ifd.ReadInteger(TagT4Options, 0);
    if (ifd.FindTAG(TagExtraSamples) != nullptr) {
        layout.ExtraSample = ClampedInt(ifd.ReadInteger(TagExtraSamples, 0), 0, 65535);
    }
    layout.YCbCr = ReadYCbCrParams(ifd);
    // Integer samples are read up to 32 bits, floating-point ones up to double precision.
    const std::int32_t widest = layout.SampleFormat == 3 ? 64 : 32;
    if (layout.Samples < 1 || layout.Bits < 1 || layout.Bits > widest || layout.Planar < 1 ||
        layout.Planar > 2) {
        return std::nullopt;
    }
    layout.Tiled = ifd.FindTAG(TagTileWidth) != nullptr && ifd.FindTAG(TagTileLength) != nullptr;
    if (layout.Tiled) {
        const std::int64_t tileWidth = ifd.ReadInteger(TagTileWidth, 0);
        const std::int64_t tileHeight = ifd.ReadInteger(TagTileLength, 0);
        if (tileWidth <= 0 || tileHeight <= 0 || tileWidth > 65536 || tileHeight > 65536) {
            return std::nullopt;
        }
        layout.ChunkWidth = static_cast<std::uint32_t>(tileWidth);
        layout.ChunkHeight = static_cast<std::uint32_t>(tileHeight);
        // Some early writers list the tiles under the strip tags.
        const bool tileTags = ifd.FindTAG(TagTileOffsets) != nullptr;
        layout.Offsets = ifd.ReadArrayIntegers(tileTags ? TagTileOffsets : TagStripOffsets);
        layout.Counts = ifd.ReadArrayIntegers(tileTags ? TagTileByteCounts : TagStripByteCounts);
    } else {
        std::int64_t rows = ifd.ReadInteger(TagRowsPerStrip, height);
        if (rows <= 0 || rows > height) {
            rows = height;
        }
        layout.ChunkWidth = layout.Width;
        layout.ChunkHeight = static_cast<std::uint32_t>(rows);
        layout.Offsets = ifd.ReadArrayIntegers(TagStripOffsets);
        layout.Counts = ifd.ReadArrayIntegers(TagStripByteCounts);
    }
    layout.JPEGTables = ifd.ReadRawData(TagJPEGTables);
    layout.ColorMap = ifd.ReadArrayIntegers(TagColorMap);
    return layout;
}

/// Where chunk `index` lies in the data and how many of its bytes the data holds; a count of
/// 0 when it has none.
std::pair<std::int64_t, std::int64_t> ChunkExtent(TQmStream& stream, std::int64_t base,
                                                  const TTiffLayout& layout, std::size_t index) {
    if (index >= layout.Offsets.size()) {
        return {0, 0};
    }
    const std::int64_t offset = layout.Offsets[index];
    const std::int64_t available = stream.Size() - base;
    if (offset < 0 || offset >= available) {
        return {0, 0};
    }
    const std::int64_t count =
        index < layout.Counts.size() ? layout.Counts[index] : available - offset;
    return {offset, std::clamp<std::int64_t>(count, 0, available - offset)};
}

/// The bytes of chunk `index`, cut at the end of the data; empty when it has none.
std::vector<std::uint8_t> ReadChunk(TQmStream& stream, std::int64_t base, const TTiffLayout& layout,
                                    std::size_t index) {
    const auto [offset, count] = ChunkExtent(stream, base, layout, index);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    stream.Seek(base + offset);
    bytes.resize(static_cast<std::size_t>(stream.Read(bytes.data(), count)));
    return bytes;
}

/// Uncompressed chunks in the usual bit order need no copy of their own: their bytes are read
/// straight into place, as many as the target takes.
bool ReadsInPlace(const TTiffLayout& layout) {
    return layout.Compression == 1 && layout.FillOrder != 2;
}

void ReadChunkInPlace(TQmStream& stream, std::int64_t base, const TTiffLayout& layout,
                      std::size_t index, std::span<std::uint8_t> target) {
    const auto [offset, count] = ChunkExtent(stream, base, layout, index);
    stream.Seek(base + offset);
    stream.Read(target.data(),
                std::min<std::int64_t>(count, static_cast<std::int64_t>(target.size())));
}

/// The coded bytes all chunks can bring, for the size check.
std::uint64_t AvailableChunkBytes(TQmStream& stream, std::int64_t base, const TTiffLayout& layout) {
    const auto available =
        static_cast<std::uint64_t>(std::max<std::int64_t>(stream.Size() - base, 0));
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < layout.Offsets.size(); ++i) {
        const std::int64_t offset = layout.Offsets[i];
        if (offset < 0 || static_cast<std::uint64_t>(offset) >= available) {
            continue;
        }
        const std::uint64_t rest = available - static_cast<std::uint64_t>(offset);
        const std::uint64_t count = i < layout.Counts.size() && layout.Counts[i] >= 0
                                        ? static_cast<std::uint64_t>(layout.Counts[i])
                                        : rest;
        total += std::min(count, rest);
        if (total > available) {
            return available * 2;  // overlapping chunks; bounded by twice the file all the same
        }
    }
    return total;
}

bool Inflate(std::span<const std::uint8_t> coded, std::span<std::uint8_t> target) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) {
        return false;
    }
    zs.next_in = const_cast<Bytef*>(coded.data());
    zs.avail_in = static_cast<uInt>(coded.size());
    zs.next_out = target.data();
    zs.avail_out = static_cast<uInt>(target.size());
    const int status = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    return status == Z_STREAM_END || status == Z_BUF_ERROR || status == Z_OK;
}

/// Decodes one chunk of `rows` rows into `target`; false when the coder could not start.
bool DecodeChunk(std::vector<std::uint8_t>& coded, const TTiffLayout& layout, std::uint32_t rows,
                 std::span<std::uint8_t> target, TQmTIFFLZWDecompFunc lzw) {
    if (coded.empty()) {
        return true;  // a chunk without data stays black rather than losing the image
    }
    // The fill order is that of the stored bytes: coded data is turned back before decoding,
    // as writers reverse it after coding.
    if (layout.FillOrder == 2) {
        ReverseBitOrder(coded);
    }
    switch (layout.Compression) {
        case 1:
            std::copy_n(coded.begin(), std::min(coded.size(), target.size()), target.begin());
            return true;
        case 2:
        case 3:
        case 4: {
            const auto columns = static_cast<std::int32_t>(layout.ChunkWidth);
            const TQmCcittParams params =
                layout.Compression == 2   ? CcittParamsModifiedHuffman(columns)
                : layout.Compression == 3 ? CcittParamsT4(columns, (layout.T4Options & 1) != 0)
                                          : CcittParamsT6(columns);
            TQmCcittParams withAlign = params;
            withAlign.EncodedByteAlign = params.EncodedByteAlign || (layout.T4Options & 4) != 0;
            CcittDecode(withAlign, coded, static_cast<std::int32_t>(rows), target);
            return true;
        }
        case 5:
            if (lzw == nullptr) {
                return false;
            }
            lzw(coded, target);
            return true;
        case 8:
        case 32946:
            return Inflate(coded, target);
        case 32773:
            PackBitsDecode(coded, target);
            return true;
        default:
            return false;
    }
}

/// Undoes horizontal differencing (2) or the floating-point predictor (3) row by row; sample
/// sizes the predictor does not know are left as they are.
void UndoPredictor(const TTiffLayout& layout, std::span<std::uint8_t> chunk, std::uint32_t rows) {
    if (layout.Predictor != 2 && layout.Predictor != 3) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>((layout.BitsPerChunkRow() + 7) / 8);
    for (std::uint32_t r = 0; r < rows && (r + 1) * rowBytes <= chunk.size(); ++r) {
        const std::span<std::uint8_t> row = chunk.subspan(r * rowBytes, rowBytes);
        if (layout.Predictor == 2) {
            UndoHorizontalPredictor(row, layout.SamplesPerPlanePixel(), layout.Bits,
                                    layout.BigEndian);
        } else {
            UndoFloatingPointPredictor(row, layout.SamplesPerPlanePixel(), layout.Bits,
                                       layout.BigEndian);
        }
    }
}

/// Reads chunk `index` and decodes its `rows` rows into `target`, which holds zeros, then undoes
/// the predictor; false when the chunk's coder is unknown.
bool DecodeChunkAt(TQmStream& stream, std::int64_t base, const TTiffLayout& layout,
                   std::size_t index, std::uint32_t rows, std::span<std::uint8_t> target,
                   TQmTIFFLZWDecompFunc lzw) {
    if (ReadsInPlace(layout)) {
        ReadChunkInPlace(stream, base, layout, index, target);
    } else if (std::vector<std::uint8_t> coded = ReadChunk(stream, base, layout, index);
               !DecodeChunk(coded, layout, rows, target, lzw)) {
        return false;
    }
    UndoPredictor(layout, target, rows);
    return true;
}

/// The decoded planes of the image: rows of samples as the file packs them.
struct TTiffPlanes {
    std::uint64_t RowBytes = 0;
    std::vector<std::vector<std::uint8_t>> Planes;
};

/// Decodes every strip or tile into the planes; false when a chunk's coder is unknown.
bool DecodePlanes(TQmStream& stream, std::int64_t base, const TTiffLayout& layout,
                  TQmTIFFLZWDecompFunc lzw, const TProgressRec& progress, TTiffPlanes& planes) {
    planes.RowBytes = layout.PlaneRowBytes();
    const std::uint64_t chunkRowBytes = (layout.BitsPerChunkRow() + 7) / 8;
    const std::uint32_t across = layout.ChunksAcross();
    const std::uint32_t down = layout.ChunksDown();
    // Each plane is made in place: filling copies of one zeroed plane would touch every byte
    // twice more.
    planes.Planes.resize(static_cast<std::size_t>(layout.Planes()));
    for (std::vector<std::uint8_t>& plane : planes.Planes) {
        plane.resize(planes.RowBytes * layout.Height);
    }
    // Strips as wide as the image decode straight into their rows of the plane; tiles and
    // narrower chunks go through a buffer of one chunk.
    const bool direct = !layout.Tiled && chunkRowBytes == planes.RowBytes;
    std::vector<std::uint8_t> chunk(direct ? 0 : chunkRowBytes * layout.ChunkHeight);
    TRowProgress rowProgress(progress, static_cast<std::int32_t>(down));
    for (std::size_t plane = 0; plane < planes.Planes.size(); ++plane) {
        for (std::uint32_t cy = 0; cy < down; ++cy) {
            rowProgress.Report(cy);
            if (progress.IsAborting()) {
                return false;
            }
            const std::uint32_t top = cy * layout.ChunkHeight;
            const std::uint32_t rows = std::min(layout.ChunkHeight, layout.Height - top);
            // Strips code only the rows they hold; tiles always code whole tiles.
            const std::uint32_t codedRows = layout.Tiled ? layout.ChunkHeight : rows;
            for (std::uint32_t cx = 0; cx < across; ++cx) {
                const std::size_t index = (plane * down + cy) * across + cx;
                const std::span<std::uint8_t> target(
                    direct ? planes.Planes[plane].data() + top * planes.RowBytes : chunk.data(),
                    chunkRowBytes * codedRows);
                if (!direct) {
                    std::fill(target.begin(), target.end(), 0);
                }
                if (!DecodeChunkAt(stream, base, layout, index, codedRows, target, lzw)) {
                    return false;
                }
                if (direct) {
                    continue;
                }
                const std::uint64_t left = std::uint64_t{cx} * chunkRowBytes;
                const std::uint64_t copy = std::min(chunkRowBytes, planes.RowBytes - left);
                for (std::uint32_t r = 0; r < rows; ++r) {
                    std::copy_n(chunk.data() + r * chunkRowBytes, copy,
                                planes.Planes[plane].data() + (top + r) * planes.RowBytes + left);
                }
            }
        }
    }
    return true;
}

/// Reads sample `index` of a packed row. Signed samples (other than palette indices) come back
/// offset by half their range (the lowest value 0, zero in the middle), so that they run from
/// dark to light as unsigned ones do.
class TSampleReader {
  public:
    TSampleReader(const TTiffLayout& layout)
        : fBits(layout.Bits),
          fBigEndian(layout.BigEndian),
          fSignFlip(layout.SampleFormat == 2 && layout.Photometric != 3
                        ? std::uint32_t{1} << (layout.Bits - 1)
                        : 0) {}

    std::uint32_t Get(const std::uint8_t* row, std::uint64_t index) const {
        return Unsigned(row, index) ^ fSignFlip;
    }

    /// The sample scaled to 8 bits: low depths stretched (2 bits x 85, 4 bits x 17), high
    /// depths cut to their top byte.
    std::uint8_t Get8(const std::uint8_t* row, std::uint64_t index) const {
        const std::uint32_t value = Get(row, index);
        if (fBits >= 8) {
            return static_cast<std::uint8_t>(value >> (fBits - 8));
        }
        return static_cast<std::uint8_t>(value * 255 / ((1u << fBits) - 1));
    }

    double GetFloat(const std::uint8_t* row, std::uint64_t index) const {
        return ReadFloatSample(row, index, fBits, fBigEndian);
    }

  private:
    std::uint32_t Unsigned(const std::uint8_t* row, std::uint64_t index) const {
        if (fBits == 8) {
            return row[index];
        }
        if (fBits == 16) {
            const std::uint8_t* p = row + index * 2;
            return fBigEndian ? (p[0] << 8) | p[1] : p[0] | (p[1] << 8);
        }
        if (fBits == 32) {
            const std::uint8_t* p = row + index * 4;
            return fBigEndian ? (std::uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]
                              : p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
        }
        // Other depths are packed most significant bit first.
        std::uint64_t bit = index * static_cast<std::uint64_t>(fBits);
        std::uint32_t value = 0;
        for (int i = 0; i < fBits; ++i, ++bit) {
            value = (value << 1) | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
        }
        return value;
    }

    std::int32_t fBits;
    bool fBigEndian;
    std::uint32_t fSignFlip;
};

/// Where a pixel's samples are: in one plane side by side, or one per plane.
class TPixelSource {
  public:
    TPixelSource(const TTiffLayout& layout, const TTiffPlanes& planes)
        : fLayout(layout), fPlanes(planes), fReader(layout) {}

    std::uint8_t Sample8(std::uint32_t x, std::uint32_t y, std::int32_t sample) const {
        return fReader.Get8(Row(y, sample), Index(x, sample));
    }
    std::uint32_t Sample(std::uint32_t x, std::uint32_t y, std::int32_t sample) const {
        return fReader.Get(Row(y, sample), Index(x, sample));
    }
    double FloatSample(std::uint32_t x, std::uint32_t y, std::int32_t sample) const {
        return fReader.GetFloat(Row(y, sample), Index(x, sample));
    }

  private:
    const std::uint8_t* Row(std::uint32_t y, std::int32_t sample) const {
        const std::size_t plane = fLayout.Planar == 2 ? static_cast<std::size_t>(sample) : 0;
        return fPlanes.Planes[plane].data() + y * fPlanes.RowBytes;
    }
    std::uint64_t Index(std::uint32_t x, std::int32_t sample) const {
        return fLayout.Planar == 2
                   ? x
                   : std::uint64_t{x} * static_cast<std::uint32_t>(fLayout.Samples) +
                         static_cast<std::uint32_t>(sample);
    }

    const TTiffLayout& fLayout;
    const TTiffPlanes& fPlanes;
    TSampleReader fReader;
};

std::int32_t ColourSamples(std::int32_t photometric) {
    switch (photometric) {
        case 0:
        case 1:
        case 3:
        case 4:
            return 1;
        case 5:
            return 4;
        default:
            return 3;
    }
}

bool HasAlpha(const TTiffLayout& layout) {
    const bool extra = layout.ExtraSample >= 0;
    const bool alpha = (layout.Samples == 4 && layout.ExtraSample == 2) ||
                       (layout.Samples >= 4 && extra) ||
                       (layout.Samples == 2 && layout.Bits == 8) ||
                       (layout.Samples >= 2 && layout.ExtraSample == 1) ||
                       (layout.Samples == 4 && layout.Photometric == 2);
    return alpha && ColourSamples(layout.Photometric) < layout.Samples;
}

TRGB PaletteColour(const TTiffLayout& layout, std::uint32_t index) {
    const std::size_t entries = layout.ColorMap.size() / 3;
    if (index >= entries) {
        return TRGB{};
    }
    // 16-bit entries; some writers store 8-bit values, which then all lie below 256.
    const bool eightBit = std::all_of(layout.ColorMap.begin(), layout.ColorMap.end(),
                                      [](std::int64_t v) { return v < 256; });
    auto level = [&](std::size_t at) {
        const std::int64_t v = layout.ColorMap[at];
        return static_cast<std::uint8_t>(eightBit ? v : v >> 8);
    };
    return TRGB{level(2 * entries + index), level(entries + index), level(index)};
}

/// Fills the alpha channel from the extra sample. Associated alpha (ExtraSamples 1) means the
/// colours were multiplied by it; they are divided back, as the image keeps colour and alpha
/// apart.
void StoreAlpha(const TTiffLayout& layout, const TPixelSource& source, TQmBitmap& bitmap) {
    const std::int32_t alphaSample = ColourSamples(layout.Photometric);
    const bool associated = layout.ExtraSample == 1;
    TQmBitmap& alpha = bitmap.AlphaChannel();
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        std::uint8_t* row = alpha.RowPointer(y);
        auto* pixels = reinterpret_cast<TRGB*>(bitmap.RowPointer(y));
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            const std::uint8_t a = source.Sample8(static_cast<std::uint32_t>(x),
                                                  static_cast<std::uint32_t>(y), alphaSample);
            row[x] = a;
            if (associated && a != 0 && a != 255) {
                TRGB& pixel = pixels[x];
                pixel.r = static_cast<std::uint8_t>(std::min(255, (pixel.r * 255 + a / 2) / a));
                pixel.g = static_cast<std::uint8_t>(std::min(255, (pixel.g * 255 + a / 2) / a));
                pixel.b = static_cast<std::uint8_t>(std::min(255, (pixel.b * 255 + a / 2) / a));
            }
        }
    }
}

/// The most common page of all: unsigned 8-bit RGB side by side in one plane.
bool IsPlainRGB8(const TTiffLayout& layout) {
    return layout.Photometric == 2 && layout.Bits == 8 && layout.SampleFormat == 1 &&
           layout.Planes() == 1 && layout.Samples >= 3;
}

/// Plain 8-bit RGB rows straight into B, G, R order, without the general sample reader.
void StorePlainRGB8Row(const TTiffLayout& layout, const std::uint8_t* in, TQmBitmap& bitmap,
                       std::uint32_t y) {
    const auto samples = static_cast<std::size_t>(layout.Samples);
    auto* out = reinterpret_cast<TRGB*>(bitmap.RowPointer(static_cast<std::int32_t>(y)));
    for (std::uint32_t x = 0; x < layout.Width; ++x, in += samples) {
        out[x] = TRGB{in[2], in[1], in[0]};
    }
}

void StorePlainRGB8(const TTiffLayout& layout, const TTiffPlanes& planes, TQmBitmap& bitmap) {
    for (std::uint32_t y = 0; y < layout.Height; ++y) {
        StorePlainRGB8Row(layout, planes.Planes[0].data() + y * planes.RowBytes, bitmap, y);
    }
}

/// Opaque plain 8-bit RGB in strips, the layout most writers choose, goes strip by strip
/// straight into the image: no buffer of the whole page is made, whose fresh pages would cost
/// more than the decoding itself.
bool StreamsPlainRGB8(const TTiffLayout& layout) {
    return IsPlainRGB8(layout) && !layout.Tiled && !HasAlpha(layout);
}

bool DecodePlainRGB8Strips(TQmStream& stream, std::int64_t base, const TTiffLayout& layout,
                           TQmTIFFLZWDecompFunc lzw, const TProgressRec& progress,
                           TQmBitmap& bitmap) {
    if (!AllocatePage(bitmap, static_cast<std::int32_t>(layout.Width),
                         static_cast<std::int32_t>(layout.Height), qm24RGB)) {
        return false;
    }
    const std::uint64_t rowBytes = layout.PlaneRowBytes();
    std::vector<std::uint8_t> strip(rowBytes * layout.ChunkHeight);
    TRowProgress rowProgress(progress, static_cast<std::int32_t>(layout.ChunksDown()));
    for (std::uint32_t index = 0; index < layout.ChunksDown(); ++index) {
        rowProgress.Report(index);
        if (progress.IsAborting()) {
            return false;
        }
        const std::uint32_t top = index * layout.ChunkHeight;
        const std::uint32_t rows = std::min(layout.ChunkHeight, layout.Height - top);
        const std::span<std::uint8_t> target(strip.data(), rowBytes * rows);
        std::fill(target.begin(), target.end(), 0);
        if (!DecodeChunkAt(stream, base, layout, index, rows, target, lzw)) {
            return false;
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            StorePlainRGB8Row(layout, strip.data() + r * rowBytes, bitmap, top + r);
        }
    }
    return true;
}

/// 16-bit RGB samples kept as they are, in qm48RGB's little-endian words red, green, blue.
bool StoreRGB48(const TTiffLayout& layout, const TPixelSource& source, TQmBitmap& bitmap) {
    const auto width = static_cast<std::int32_t>(layout.Width);
    const auto height = static_cast<std::int32_t>(layout.Height);
    if (!AllocatePage(bitmap, width, height, qm48RGB)) {
        return false;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.RowPointer(y);
        for (std::int32_t x = 0; x < width; ++x) {
            for (std::int32_t c = 0; c < 3; ++c) {
                const std::uint32_t v =
                    source.Sample(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), c);
                std::uint8_t* word =
                    row + (static_cast<std::size_t>(x) * 3 + static_cast<std::size_t>(c)) * 2;
                word[0] = static_cast<std::uint8_t>(v);
                word[1] = static_cast<std::uint8_t>(v >> 8);
            }
        }
    }
    return true;
}

/// Writes the decoded samples into the bitmap in the format the layout asks for.
bool StorePixels(const TTiffLayout& layout, const TTiffPlanes& planes, const TQmIOParams& params,
                 TQmBitmap& bitmap) {
    const TPixelSource source(layout, planes);
    const TQmYCbCrConverter ycbcr(layout.YCbCr);
    const auto width = static_cast<std::int32_t>(layout.Width);
    const auto height = static_cast<std::int32_t>(layout.Height);
    const bool palette = layout.Photometric == 3;
    const bool grey = layout.Photometric == 0 || layout.Photometric == 1 || layout.Photometric == 4;
    if (layout.Samples < ColourSamples(layout.Photometric) && !(palette || grey)) {
        return false;
    }
    if (layout.Photometric == 6 && (layout.YCbCr.SubsampleH != 1 || layout.YCbCr.SubsampleV != 1)) {
        return false;  // subsampled YCbCr is read as data units of 8-bit samples only
    }
    const bool whiteIsZero = layout.Photometric == 0;
    if (layout.Bits == 1 && layout.Samples == 1 && !palette) {
        if (!AllocatePage(bitmap, width, height, qm1g)) {
            return false;
        }
        const std::size_t rowBytes = (layout.Width + 7) / 8;
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* row = bitmap.RowPointer(y);
            std::memcpy(row,
                        planes.Planes[0].data() + static_cast<std::size_t>(y) * planes.RowBytes,
                        rowBytes);
            if (whiteIsZero) {
                for (std::size_t i = 0; i < rowBytes; ++i) {
                    row[i] = static_cast<std::uint8_t>(~row[i]);
                }
            }
        }
        return true;
    }
    const bool native = params.NativePixelFormat;
    if (native && palette && layout.Bits <= 8 && layout.Samples == 1) {
        if (!AllocatePage(bitmap, width, height, qm8p)) {
            return false;
        }
        for (std::int32_t i = 0; i < 256 && i < (1 << layout.Bits); ++i) {
            bitmap.PaletteBuffer()[static_cast<std::size_t>(i)] =
                PaletteColour(layout, static_cast<std::uint32_t>(i));
        }
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* row = bitmap.RowPointer(y);
            for (std::int32_t x = 0; x < width; ++x) {
                row[x] = static_cast<std::uint8_t>(
                    source.Sample(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0));
            }
        }
        return true;
    }
    const bool sixteenBit =
        params.KeepSixteenBit && layout.Bits == 16 && layout.SampleFormat == 1 && !HasAlpha(layout);
    if (sixteenBit && layout.Photometric == 2) {
        return StoreRGB48(layout, source, bitmap);
    }
    if ((native || sixteenBit) && grey && (layout.Bits == 8 || layout.Bits == 16) &&
        !HasAlpha(layout)) {
        if (!AllocatePage(bitmap, width, height, layout.Bits == 8 ? qm8g : qm16g)) {
            return false;
        }
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* row = bitmap.RowPointer(y);
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint32_t v =
                    source.Sample(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0);
                if (whiteIsZero) {
                    v = (layout.Bits == 8 ? 255u : 65535u) - v;
                }
                if (layout.Bits == 8) {
                    row[x] = static_cast<std::uint8_t>(v);
                } else {
                    row[2 * x] = static_cast<std::uint8_t>(v);
                    row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                }
            }
        }
        return true;
    }
    if (!AllocatePage(bitmap, width, height, qm24RGB)) {
        return false;
    }
    if (IsPlainRGB8(layout)) {
        StorePlainRGB8(layout, planes, bitmap);
    } else {
        for (std::int32_t y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<TRGB*>(bitmap.RowPointer(y));
            const auto uy = static_cast<std::uint32_t>(y);
            for (std::int32_t x = 0; x < width; ++x) {
                const auto ux = static_cast<std::uint32_t>(x);
                TRGB& pixel = row[x];
                if (palette) {
                    pixel = PaletteColour(layout, source.Sample(ux, uy, 0));
                } else if (grey) {
                    std::uint8_t v = source.Sample8(ux, uy, 0);
                    v = whiteIsZero ? static_cast<std::uint8_t>(255 - v) : v;
                    pixel = TRGB{v, v, v};
                } else if (layout.Photometric == 5) {
                    // File CMYK is ink; ours stores each byte inverted.
                    const TCMYK cmyk{static_cast<std::uint8_t>(255 - source.Sample8(ux, uy, 0)),
                                     static_cast<std::uint8_t>(255 - source.Sample8(ux, uy, 1)),
                                     static_cast<std::uint8_t>(255 - source.Sample8(ux, uy, 2)),
                                     static_cast<std::uint8_t>(255 - source.Sample8(ux, uy, 3))};
                    pixel = CMYK2RGB(cmyk);
                } else if (layout.Photometric == 8) {
                    const TCIELab lab{source.Sample8(ux, uy, 0),
                                      static_cast<std::int8_t>(source.Sample8(ux, uy, 1)),
                                      static_cast<std::int8_t>(source.Sample8(ux, uy, 2))};
                    pixel = CIELab2RGB(lab);
                } else if (layout.Photometric == 6 && !IsJPEGCompression(layout.Compression)) {
                    pixel = ycbcr.ToRGB(source.Sample8(ux, uy, 0), source.Sample8(ux, uy, 1),
                                        source.Sample8(ux, uy, 2));
                } else {
                    pixel = TRGB{source.Sample8(ux, uy, 2), source.Sample8(ux, uy, 1),
                                 source.Sample8(ux, uy, 0)};
                }
            }
        }
    }
    if (HasAlpha(layout)) {
        StoreAlpha(layout, source, bitmap);
    }
    return true;
}

/// The scale of a floating-point page: the range of its colour samples when normalising.
TFloatScale FloatScaleOf(const TTiffLayout& layout, const TPixelSource& source, bool normalize) {
    TFloatScale scale(normalize);
    const std::int32_t colours = std::min(ColourSamples(layout.Photometric), layout.Samples);
    for (std::uint32_t y = 0; normalize && y < layout.Height; ++y) {
        for (std::uint32_t x = 0; x < layout.Width; ++x) {
            for (std::int32_t c = 0; c < colours; ++c) {
                scale.Include(source.FloatSample(x, y, c));
            }
        }
    }
    return scale;
}

/// Floating-point grey without alpha: an qm32f image, turned into true colour unless the native
/// pixel format is asked for.
bool StoreFloatGrey(const TTiffLayout& layout, const TPixelSource& source, const TFloatScale& scale,
                    bool native, TQmBitmap& bitmap) {
    if (!AllocatePage(bitmap, static_cast<std::int32_t>(layout.Width),
                         static_cast<std::int32_t>(layout.Height), qm32f)) {
        return false;
    }
    const bool whiteIsZero = layout.Photometric == 0;
    for (std::uint32_t y = 0; y < layout.Height; ++y) {
        auto* row = reinterpret_cast<float*>(bitmap.RowPointer(static_cast<std::int32_t>(y)));
        for (std::uint32_t x = 0; x < layout.Width; ++x) {
            const float unit = scale.Unit(source.FloatSample(x, y, 0));
            row[x] = whiteIsZero ? 1.0F - unit : unit;
        }
    }
    if (!native) {
        bitmap.SetPixelFormat(qm24RGB);
    }
    return bitmap.PixelFormat() == (native ? qm32f : qm24RGB);
}

/// The samples of a floating-point page as 8-bit levels in one contiguous plane: colour samples
/// on the page's scale, extra samples (alpha) as they stand.
TTiffPlanes FloatLevels(const TTiffLayout& layout, const TPixelSource& source,
                        const TFloatScale& scale) {
    const TFloatScale asTheyStand(false);
    const std::int32_t colours = ColourSamples(layout.Photometric);
    const auto samples = static_cast<std::size_t>(layout.Samples);
    TTiffPlanes levels;
    levels.RowBytes = std::uint64_t{layout.Width} * samples;
    levels.Planes.emplace_back(levels.RowBytes * layout.Height);
    std::uint8_t* out = levels.Planes[0].data();
    for (std::uint32_t y = 0; y < layout.Height; ++y) {
        for (std::uint32_t x = 0; x < layout.Width; ++x) {
            for (std::int32_t c = 0; c < layout.Samples; ++c) {
                const double value = source.FloatSample(x, y, c);
                *out++ = c < colours ? scale.Level(value) : asTheyStand.Level(value);
            }
        }
    }
    return levels;
}

/// Floating-point pages of grey, RGB and CMYK. Grey goes through qm32f; colour becomes 8-bit
/// levels stored like integer samples, one scale shared by all colour samples so that the
/// balance of the colours survives normalising.
bool StoreFloatPixels(const TTiffLayout& layout, const TTiffPlanes& planes,
                      const TQmIOParams& params, TQmBitmap& bitmap) {
    const std::int32_t photometric = layout.Photometric;
    const bool grey = photometric == 0 || photometric == 1;
    if (!IsFloatSampleSize(layout.Bits) || !(grey || photometric == 2 || photometric == 5) ||
        layout.Samples < ColourSamples(photometric)) {
        return false;
    }
    const TPixelSource source(layout, planes);
    const TFloatScale scale = FloatScaleOf(layout, source, params.TIFF_Normalize32fImages);
    if (grey && !HasAlpha(layout)) {
        return StoreFloatGrey(layout, source, scale, params.NativePixelFormat, bitmap);
    }
    TTiffLayout levelLayout = layout;
    levelLayout.Bits = 8;
    levelLayout.SampleFormat = 1;
    levelLayout.Planar = 1;
    return StorePixels(levelLayout, FloatLevels(layout, source, scale), params, bitmap);
}

/// A complete JPEG stream for one chunk: the shared tables (when the file has them) spliced
/// in after the chunk's start-of-image marker.
std::vector<std::uint8_t> JPEGStreamOf(const std::vector<std::uint8_t>& chunk,
                                       const std::vector<std::uint8_t>& tables) {
    if (tables.size() < 4 || chunk.size() < 2) {
        return chunk;
    }
    std::vector<std::uint8_t> stream(chunk.begin(), chunk.begin() + 2);
    stream.insert(stream.end(), tables.begin() + 2, tables.end() - 2);  // without SOI and EOI
    stream.insert(stream.end(), chunk.begin() + 2, chunk.end());
    return stream;
}

bool DecodeJPEGChunk(const std::vector<std::uint8_t>& data,
                     const std::atomic<bool>* cancelRequest, TQmBitmap& decoded) {
    TQmIOParams params;
    params.SetEnableAdjustOrientation(false);
    params.GetMetaData = false;
    bool failed = false;
    TProgressRec progress;
    progress.Aborting = &failed;
    progress.CancelRequest = cancelRequest;
    TQmMemoryStream stream(data);
    ReadJPEGStream(stream, decoded, params, progress);
    if (decoded.PixelFormat() != qm24RGB) {
        decoded.SetPixelFormat(qm24RGB);
    }
    return !failed && decoded.PixelFormat() == qm24RGB;
}

/// JPEG-compressed YCbCr pages: every strip or tile is a JPEG stream of its own, converted to RGB
/// by the JPEG reader.
bool DecodeJPEGPage(TQmStream& stream, std::int64_t base, const TTiffLayout& layout,
                    const TProgressRec& progress, TQmBitmap& bitmap) {
    if (layout.Planar == 2 || !AllocatePage(bitmap, static_cast<std::int32_t>(layout.Width),
                                               static_cast<std::int32_t>(layout.Height), qm24RGB)) {
        return false;
    }
    bool any = false;
    for (std::uint32_t cy = 0; cy < layout.ChunksDown(); ++cy) {
        if (progress.IsAborting()) {
            return false;
        }
        for (std::uint32_t cx = 0; cx < layout.ChunksAcross(); ++cx) {
            const std::size_t index = std::size_t{cy} * layout.ChunksAcross() + cx;
            TQmBitmap decoded;
            if (!DecodeJPEGChunk(
                    JPEGStreamOf(ReadChunk(stream, base, layout, index), layout.JPEGTables),
                    progress.CancelRequest, decoded)) {
                continue;
            }
            any = true;
            const std::uint32_t left = cx * layout.ChunkWidth;
            const std::uint32_t top = cy * layout.ChunkHeight;
            const auto columns = std::min<std::uint32_t>(
                static_cast<std::uint32_t>(decoded.Width()), layout.Width - left);
            const auto rows = std::min<std::uint32_t>(static_cast<std::uint32_t>(decoded.Height()),
                                                      layout.Height - top);
            for (std::uint32_t r = 0; r < rows; ++r) {
                std::memcpy(
                    bitmap.RowPointer(static_cast<std::int32_t>(top + r)) + std::size_t{left} * 3,
                    decoded.RowPointer(static_cast<std::int32_t>(r)), std::size_t{columns} * 3);
            }
        }
    }
    return any;
}

/// JPEG-compressed pages of other samples than YCbCr: the components mean what the photometric
/// interpretation says (RGB as coded, CMYK as ink), whatever the JPEG markers suggest.
bool DecodeJPEGComponentsPage(TQmStream& stream, std::int64_t base, const TTiffLayout& layout,
                              const TProgressRec& progress, TQmBitmap& bitmap) {
    TQmJPEGSamples samples{layout.Width, layout.Height, layout.Samples, {},
                           progress.CancelRequest};
    const std::uint64_t limit =
        AvailableChunkBytes(stream, base, layout) * MaxExpansion(layout.Compression) +
        limits::DecodeSlackBytes;
    if (layout.Planar == 2 || samples.Bytes() > limit || !AllocateSamples(samples)) {
        return false;
    }
    bool any = false;
    for (std::uint32_t cy = 0; cy < layout.ChunksDown(); ++cy) {
        if (progress.IsAborting()) {
            return false;
        }
        for (std::uint32_t cx = 0; cx < layout.ChunksAcross(); ++cx) {
            const std::size_t index = std::size_t{cy} * layout.ChunksAcross() + cx;
            any = DecodeJPEGSamples(
                      JPEGStreamOf(ReadChunk(stream, base, layout, index), layout.JPEGTables),
                      cx * layout.ChunkWidth, cy * layout.ChunkHeight, samples) ||
                  any;
        }
    }
    if (!any || !AllocatePage(bitmap, static_cast<std::int32_t>(layout.Width),
                                 static_cast<std::int32_t>(layout.Height), qm24RGB)) {
        return false;
    }
    StoreJPEGSamples(samples, layout.Photometric, layout.YCbCr, bitmap);
    return true;
}

void ReadMetadata(TQmTIFFIFDReader& ifd, TQmStream& stream, std::int64_t base,
                  const TQmTIFFHeader& header, TQmIOParams& params) {
    ReadExifDirectories(ifd, stream, base, header, params);
    params.IPTC_Info.Records = ifd.ReadRawData(TagIPTC);
    const std::vector<std::uint8_t> xmp = ifd.ReadRawData(TagXMP);
    params.XMP_Info.assign(xmp.begin(), xmp.end());
    params.InputICCProfile.SetRaw(ifd.ReadRawData(TagICCProfile));
    params.TIFF_PhotoshopImageResources = ifd.ReadRawData(TagPhotoshop);
    params.TIFF_PhotoshopImageSourceData = ifd.ReadRawData(TagPhotoshopSourceData);
}

void ReadDescription(TQmTIFFIFDReader& ifd, const TTiffLayout& layout, TQmIOParams& params) {
    params.TIFF_Compression = CompressionParam(layout.Compression, layout.T4Options);
    std::int32_t photometric = layout.Photometric;
    if (layout.Bits == 1 && layout.Samples == 1 && photometric == 2) {
        // An RGB claim for a bilevel image: fax coders mean white as zero, others black.
        photometric = layout.Compression >= 2 && layout.Compression <= 4 ? 0 : 1;
    }
    params.TIFF_PhotometInterpret = PhotometricParam(photometric);
    params.BitsPerSample = layout.Bits;
    params.SamplesPerPixel = layout.Samples;
    params.Width = static_cast<std::int32_t>(layout.Width);
    params.Height = static_cast<std::int32_t>(layout.Height);
    params.OriginalWidth = params.Width;
    params.OriginalHeight = params.Height;
    params.TIFF_PlanarConf = layout.Planar;
    params.TIFF_FillOrder = layout.FillOrder;
    params.TIFF_ByteOrder = layout.BigEndian ? qmBigEndian : qmLittleEndian;
    params.TIFF_NewSubfileType = static_cast<std::int32_t>(ifd.ReadInteger(TagNewSubfileType, 0));
    params.TIFF_DocumentName = ifd.ReadString(TagDocumentName);
    params.TIFF_ImageDescription = ifd.ReadString(TagImageDescription);
    params.TIFF_PageName = ifd.ReadString(TagPageName);
    params.TIFF_PageNumber = static_cast<std::int32_t>(ifd.ReadInteger(TagPageNumber, -1, 0));
    params.TIFF_PageCount = static_cast<std::int32_t>(ifd.ReadInteger(TagPageNumber, -1, 1));
    params.TIFF_Orientation = ClampedInt(ifd.ReadInteger(TagOrientation, 1), 0, 65535);
    const double unit = ifd.ReadInteger(TagResolutionUnit, 2) == 3 ? 2.54 : 1.0;
    const auto dpi = [&](std::uint16_t tag, std::int32_t fallback) {
        const double value = ifd.ReadRational(tag, 0) * unit;
        const auto rounded = std::isfinite(value) && value > 0 && value < 1e9
                                 ? static_cast<std::int32_t>(std::lround(value))
                                 : 0;
        return rounded == 0 ? fallback : rounded;
    };
    params.SetDpiX(dpi(TagXResolution, QmGlobalSettings().DefaultDPIX));
    params.SetDpiY(dpi(TagYResolution, QmGlobalSettings().DefaultDPIY));
    const auto position = [&](std::uint16_t tag) {
        const double value = ifd.ReadRational(tag, 0) * unit;
        return std::isfinite(value) && std::abs(value) < 1e9 ? static_cast<std::int32_t>(value) : 0;
    };
    params.TIFF_XPos = position(TagXPosition);
    params.TIFF_YPos = position(TagYPosition);
    params.FreeColorMap();
    const std::size_t entries = layout.ColorMap.size() / 3;
    for (std::size_t i = 0; i < entries && i < 256; ++i) {
        params.ColorMap.push_back(PaletteColour(layout, static_cast<std::uint32_t>(i)));
    }
    params.ColorMapCount = static_cast<std::int32_t>(params.ColorMap.size());
}

/// Walks the directory chain: the offset of page `wanted` and the number of pages. A chain
/// that loops ends where it would return.
std::int32_t WalkChain(TQmStream& stream, std::int64_t base, const TQmTIFFHeader& header,
                       std::int32_t wanted, std::uint64_t& wantedOffset) {
    TQmTIFFIFDReader ifd(stream, base, header);
    std::set<std::uint64_t> visited;
    std::int32_t pages = 0;
    for (std::uint64_t offset = header.FirstIFD;
         offset != 0 && pages < limits::MaxTiffPages && visited.insert(offset).second;
         offset = ifd.NextIFD()) {
        if (!ifd.ReadDirectory(offset)) {
            break;
        }
        if (pages == wanted) {
            wantedOffset = offset;
        }
        ++pages;
    }
    return pages;
}

TQmOldJPEGPage OldJPEGPageOf(const TTiffLayout& layout) {
    return TQmOldJPEGPage{layout.Width,       layout.Height,  layout.Tiled,  layout.ChunkWidth,
                          layout.ChunkHeight, layout.Offsets, layout.Counts, layout.Samples,
                          layout.Photometric, layout.YCbCr};
}

/// YCbCr of 8-bit samples side by side, coded as data units of luma and chroma samples.
bool IsPackedYCbCr(const TTiffLayout& layout) {
    return layout.Photometric == 6 && layout.Planar == 1 && layout.Samples == 3 &&
           layout.Bits == 8 && !IsJPEGCompression(layout.Compression);
}

/// The layout of packed YCbCr seen as an image of data units, one "pixel" per block of
/// H x V pixels, so that strips and tiles decode as for any other image. Nothing when a chunk
/// does not hold whole blocks where another chunk follows.
std::optional<TTiffLayout> YCbCrBlockLayout(const TTiffLayout& layout) {
    if (!IsPackedYCbCr(layout)) {
        return std::nullopt;
    }
    const auto h = static_cast<std::uint32_t>(layout.YCbCr.SubsampleH);
    const auto v = static_cast<std::uint32_t>(layout.YCbCr.SubsampleV);
    if ((layout.ChunksDown() > 1 && layout.ChunkHeight % v != 0) ||
        (layout.ChunksAcross() > 1 && layout.ChunkWidth % h != 0)) {
        return std::nullopt;
    }
    TTiffLayout blocks = layout;
    blocks.Width = (layout.Width + h - 1) / h;
    blocks.Height = (layout.Height + v - 1) / v;
    blocks.ChunkWidth = (layout.ChunkWidth + h - 1) / h;
    blocks.ChunkHeight = (layout.ChunkHeight + v - 1) / v;
    blocks.Samples = static_cast<std::int32_t>(h * v + 2);
    return blocks;
}

bool StoreYCbCr(const TTiffLayout& layout, const TTiffPlanes& planes, TQmBitmap& bitmap) {
    if (!AllocatePage(bitmap, static_cast<std::int32_t>(layout.Width),
                         static_cast<std::int32_t>(layout.Height), qm24RGB)) {
        return false;
    }
    StoreYCbCrBlocks(TQmYCbCrBlocks{planes.Planes[0], planes.RowBytes, layout.Width, layout.Height},
                     layout.YCbCr, bitmap);
    return true;
}

bool DecodePage(TQmStream& stream, std::int64_t base, TQmTIFFIFDReader& ifd,
                const TTiffLayout& layout, TQmIOParams& params, const TProgressRec& progress,
                TQmBitmap& bitmap) {
    if (auto overBudget = OverPixelBudget(layout.Width, layout.Height, PageOverPixelBudget)) {
        progress.Fail(std::move(*overBudget));
        return false;
    }
    const bool oldJPEG =
        layout.Compression == 6 ||
        (ifd.FindTAG(TagJPEGInterchangeFormat) != nullptr && layout.Compression != 5 &&
         layout.Compression != 7 && ifd.ReadInteger(TagJPEGProc, 1) < 2);
    if (oldJPEG) {
        return DecodeOldJPEGPage(stream, base, ifd, OldJPEGPageOf(layout), progress.CancelRequest,
                                 bitmap);
    }
    if (layout.Compression == 7) {
        // Data whose components do not match the page's samples (CMYK JPEG data in a page of
        // three samples, as earlier versions of this program wrote it) is read as its JPEG markers
        // say.
        return (layout.Photometric != 6 &&
                DecodeJPEGComponentsPage(stream, base, layout, progress, bitmap)) ||
               DecodeJPEGPage(stream, base, layout, progress, bitmap);
    }
    const std::optional<TTiffLayout> blocks = YCbCrBlockLayout(layout);
    const TTiffLayout& coded = blocks ? *blocks : layout;
    if (coded.Offsets.empty() || (IsPackedYCbCr(layout) && !blocks)) {
        return false;
    }
    const std::uint64_t decodedBytes =
        coded.PlaneRowBytes() * coded.Height * static_cast<std::uint64_t>(coded.Planes());
    if (auto tooLarge = DecodedSizeProblem(decodedBytes, AvailableChunkBytes(stream, base, coded),
                                           MaxExpansion(coded.Compression))) {
        progress.Fail(std::move(*tooLarge));
        return false;
    }
    const TQmTIFFLZWDecompFunc lzw =
        params.TIFF_LZWDecompFunc != nullptr ? params.TIFF_LZWDecompFunc : DefTIFF_LZWDecompFunc;
    if (!blocks && StreamsPlainRGB8(layout)) {
        return DecodePlainRGB8Strips(stream, base, layout, lzw, progress, bitmap);
    }
    TTiffPlanes planes;
    if (!DecodePlanes(stream, base, coded, lzw, progress, planes)) {
        if (!IsKnownCompression(coded.Compression)) {
            progress.Fail({lfUnsupported,
                           {"LoadTiffCompression", "TIFF compression %1"},
                           {std::to_string(coded.Compression)}});
        }
        return false;
    }
    if (blocks) {
        return StoreYCbCr(layout, planes, bitmap);
    }
    return layout.SampleFormat == 3 ? StoreFloatPixels(layout, planes, params, bitmap)
                                    : StorePixels(layout, planes, params, bitmap);
}

}  // namespace

std::int32_t ReadTIFFStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                            const TProgressRec& progress) {
    const std::int64_t base = stream.Position();
    const std::optional<TQmTIFFHeader> header = ReadTIFFHeader(stream, base);
    if (!header) {
        progress.Fail({lfNotThisType, {"LoadNoTiffHeader", "no TIFF header"}});
        return 0;
    }
    std::uint64_t pageOffset = 0;
    const std::int32_t pages = WalkChain(stream, base, *header, params.TIFF_ImageIndex, pageOffset);
    params.ImageCount = pages;
    params.TIFF_ImageCount = pages;
    params.TIFF_BigTIFF = header->BigTIFF;
    TQmTIFFIFDReader ifd(stream, base, *header);
    if (params.TIFF_ImageIndex < 0 || pageOffset == 0) {
        progress.Fail({lfOther,
                       {"LoadNoSuchPage", "the file holds no page %1"},
                       {std::to_string(params.TIFF_ImageIndex + 1)}});
        return pages;
    }
    if (!ifd.ReadDirectory(pageOffset)) {
        progress.Fail({lfCutShort,
                       {"LoadTiffDirectoryOutside", "the page's directory lies outside the file"}});
        return pages;
    }
    if (params.TIFF_SubIndex >= 0) {
        const std::vector<std::int64_t> children = ifd.ReadArrayIntegers(TagSubIFDs);
        const auto sub = static_cast<std::size_t>(params.TIFF_SubIndex);
        if (sub >= children.size() || children[sub] <= 0 ||
            !ifd.ReadDirectory(static_cast<std::uint64_t>(children[sub]))) {
            progress.Abort();
            return pages;
        }
    }
    if (params.GetMetaData) {
        ReadMetadata(ifd, stream, base, *header, params);
    }
    const std::optional<TTiffLayout> layout = ReadLayout(ifd, header->BigEndian);
    if (!layout) {
        progress.Fail(
            {lfUnsupported, {"LoadTiffLayout", "a page layout this program does not read"}});
        return pages;
    }
    ReadDescription(ifd, *layout, params);
    bitmap.RemoveAlphaChannel(false, 0);
    const bool decoded = DecodePage(stream, base, ifd, *layout, params, progress, bitmap);
    // Asked first, so that a page the cancel request stopped says so rather than failing
    // for no reason given.
    if (progress.IsAborting() || !decoded) {
        progress.Abort();
        return pages;
    }
    bitmap.ColorProfile() = params.InputICCProfile;
    if (params.TIFF_EnableAdjustOrientation && params.TIFF_Orientation > 1) {
        ApplyExifOrientation(bitmap, params.TIFF_Orientation);
        TurnExifThumbnail(params, params.TIFF_Orientation);
        params.TIFF_Orientation = 1;
        params.EXIF_Orientation = 1;
    }
    params.Width = bitmap.Width();
    params.Height = bitmap.Height();
    return pages;
}

}  // namespace quillmere
