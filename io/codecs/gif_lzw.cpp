/*
 * LZW coding of GIF image data, in both directions. GifLzwEncode writes the code size byte;
 * TGifLzwEncoder then grows strings through a hash table of prefix and pixel pairs and emits codes
 * through TGifCodeWriter, which packs them least significant bit first into sub-blocks ended by a
 * zero-length block. GifLzwDecode gathers the sub-blocks into one buffer, and DecodeCodes rebuilds
 * the dictionary from the codes and writes each string into TGifPixelPlacer. The placer maps
 * decode order to rows through GifInterlacedRow when interlaced, and never writes past the image;
 * ZeroRest clears what the data did not reach. On invalid data the source is sought back to where
 * it started.
 */
#include "io/codecs/gif_lzw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "io/codecs/bit_stream.h"
#include "io/codecs/lzw_dictionary.h"
#include "io/codecs/lzw_hash.h"

namespace quillmere {

namespace {

constexpr std::int32_t MaxCodeWidth = 12;
constexpr std::int32_t MaxCodeCount = 1 << MaxCodeWidth;
// Sub-blocks hold at most 254 bytes here, each preceded by its length byte.
constexpr std::size_t MaxSubBlock = 254;
// Code sizes up to 11 leave room for the clear and end codes in 12 bits; literals above 255
// cannot be byte indices, though.
constexpr std::uint8_t MaxCodeSize = 11;
// Literal codes above this are rejected when decoding, since no byte index can hold them.
constexpr std::int32_t MaxIndex = 255;

/// Packs codes least significant bit first and cuts the bytes into sub-blocks.
class TGifCodeWriter {
  public:
    explicit TGifCodeWriter(TQmByteSink& sink) : fSink(sink) {}

    // The code goes above the bits still pending; with fewer than 8 pending and widths up to 12,
    // fBits stays within 20 bits. With 3 pending and width 9, one byte goes out and 4 bits remain.
    void Put(std::int32_t code, std::int32_t width) {
        fBits |= static_cast<std::uint32_t>(code) << fBitCount;
        fBitCount += width;
        while (fBitCount >= 8) {
            PutByte(static_cast<std::uint8_t>(fBits));
            fBits >>= 8;
            fBitCount -= 8;
        }
    }

    /// Flushes the last bits and ends the data with a zero-length block.
    void Finish() {
        // The last partial byte goes out with zero bits above the code's bits.
        if (fBitCount > 0) {
            PutByte(static_cast<std::uint8_t>(fBits));
        }
        FlushBlock();
        fSink.Put(0);
    }

  private:
    void PutByte(std::uint8_t value) {
        fBlock[fBlockSize++] = value;
        // A full sub-block goes out at once, so fBlock never overflows.
        if (fBlockSize == MaxSubBlock) {
            FlushBlock();
        }
    }

    void FlushBlock() {
        if (fBlockSize > 0) {
            fSink.Put(static_cast<std::uint8_t>(fBlockSize));
            fSink.Append(std::span<const std::uint8_t>(fBlock, fBlockSize));
            fBlockSize = 0;
        }
    }

    TQmByteSink& fSink;
    std::uint32_t fBits = 0;
    std::int32_t fBitCount = 0;
    std::uint8_t fBlock[MaxSubBlock];
    std::size_t fBlockSize = 0;
};

/// One image's encoder: the string table, the code width and the next free code.
class TGifLzwEncoder {
  public:
    // Code size 2 gives width 3, clear code 4, end code 5, first free code 6 and pixel mask 3.
    TGifLzwEncoder(TQmByteSink& sink, std::int32_t codeSize)
        : fWriter(sink),
          fInitialWidth(codeSize + 1),
          fClearCode(1 << codeSize),
          fPixelMask(static_cast<std::uint8_t>((1 << codeSize) - 1)) {
        sink.Put(static_cast<std::uint8_t>(codeSize));
        fWidth = fInitialWidth;
        fMaxCode = (1 << fWidth) - 1;
        fNextFree = fClearCode + 2;
        fHash.Clear();
        Output(fClearCode);
    }

    void EncodeRow(const std::uint8_t* pixels, std::int32_t count) {
        std::int32_t i = 0;
        // fPrefix -1 means no string has begun; it carries across rows, so strings may span row
        // ends.
        if (fPrefix < 0 && count > 0) {
            fPrefix = pixels[i++] & fPixelMask;
        }
        for (; i < count; ++i) {
            const std::uint8_t pixel = pixels[i] & fPixelMask;
            // A known prefix and pixel pair extends the current string without output.
            const std::int32_t code = fHash.Find(pixel, fPrefix);
            if (code >= 0) {
                fPrefix = code;
                continue;
            }
            // The current string goes out, then its extension by this pixel gets the next free
            // code, or the table is cleared once all 4096 codes are taken.
            Output(fPrefix);
            if (fNextFree < MaxCodeCount) {
                fHash.Insert(pixel, fPrefix, fNextFree++);
            } else {
                ClearTable();
            }
            fPrefix = pixel;
        }
    }

    void Finish() {
        if (fPrefix >= 0) {
            Output(fPrefix);
        }
        // The end code, one above the clear code, closes the image data.
        Output(fClearCode + 1);
        fWriter.Finish();
    }

  private:
    void ClearTable() {
        fHash.Clear();
        fNextFree = fClearCode + 2;
        // The clear code still goes out at the old width; Output restores the initial width only
        // after writing it.
        fWidthReset = true;
        Output(fClearCode);
    }

    // The decoder widens its codes once the code it is about to assign no longer fits; the
    // encoder is one code ahead of it, so it widens when its next free code exceeds the width.
    void Output(std::int32_t code) {
        fWriter.Put(code, fWidth);
        if (fWidthReset) {
            fWidth = fInitialWidth;
            fMaxCode = (1 << fWidth) - 1;
            fWidthReset = false;
        } else if (fNextFree > fMaxCode) {
            ++fWidth;
            // At 12 bits fMaxCode becomes 4096, which fNextFree never exceeds, so the width stops
            // there.
            fMaxCode = fWidth == MaxCodeWidth ? MaxCodeCount : (1 << fWidth) - 1;
        }
    }

    TGifCodeWriter fWriter;
    TQmLzwHashTable fHash;
    const std::int32_t fInitialWidth;
    const std::int32_t fClearCode;
    const std::uint8_t fPixelMask;
    std::int32_t fWidth = 0;
    std::int32_t fMaxCode = 0;
    std::int32_t fNextFree = 0;
    std::int32_t fPrefix = -1;
    bool fWidthReset = false;
};

/// Places decoded pixels row by row, in interlaced order when asked, and never past the image.
class TGifPixelPlacer {
  public:
    TGifPixelPlacer(std::span<std::uint8_t> target, std::int32_t height, std::int32_t width,
                    bool interlaced)
        : fTarget(target), fHeight(height), fWidth(width), fInterlaced(interlaced) {}

    // A width of 0 counts as full, so nothing is ever written.
    bool IsFull() const { return fRow >= fHeight || fWidth == 0; }
    std::size_t Produced() const {
        return static_cast<std::size_t>(fRow) * static_cast<std::size_t>(fWidth) +
               static_cast<std::size_t>(fColumn);
    }

    /// Room left in the current row, where a string can be written in place.
    std::int32_t RowRoom() const { return fWidth - fColumn; }
    std::uint8_t* RowCursor() { return RowStart(fRow) + fColumn; }
    // Callers keep count within RowRoom, so fColumn reaches fWidth exactly at a row end.
    void Advance(std::int32_t count) {
        fColumn += count;
        if (fColumn == fWidth) {
            fColumn = 0;
            ++fRow;
        }
    }

    /// Places bytes that may run over the end of the current row.
    void Put(const std::uint8_t* bytes, std::int32_t count) {
        // Each chunk goes to its own row's start, so interlaced rows land in place; bytes past the
        // last row are dropped.
        while (count > 0 && !IsFull()) {
            const std::int32_t chunk = std::min(count, RowRoom());
            std::memcpy(RowCursor(), bytes, static_cast<std::size_t>(chunk));
            bytes += chunk;
            count -= chunk;
            Advance(chunk);
        }
    }

    /// Zeroes the pixels no data reached.
    void ZeroRest() {
        if (IsFull()) {
            return;
        }
        std::memset(RowCursor(), 0, static_cast<std::size_t>(RowRoom()));
        for (std::int32_t row = fRow + 1; row < fHeight; ++row) {
            std::memset(RowStart(row), 0, static_cast<std::size_t>(fWidth));
        }
    }

  private:
    std::uint8_t* RowStart(std::int32_t index) {
        // index is the order in which rows are decoded; when interlaced, GifInterlacedRow maps it
        // to the image row.
        const std::int32_t row = fInterlaced ? GifInterlacedRow(index, fHeight) : index;
        return fTarget.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(fWidth);
    }

    std::span<std::uint8_t> fTarget;
    const std::int32_t fHeight;
    const std::int32_t fWidth;
    const bool fInterlaced;
    std::int32_t fRow = 0;
    std::int32_t fColumn = 0;
};

/// The data sub-blocks up to the zero-length block, or up to the end of the source.
std::vector<std::uint8_t> GatherSubBlocks(TQmByteSource& source) {
    std::vector<std::uint8_t> data;
    std::uint8_t length = 0;
    // Reading stops at the zero-length block or when no length byte is left; a short last block
    // keeps what ReadUpTo returned.
    while (source.ReadByte(length) && length > 0) {
        const std::span<const std::uint8_t> block = source.ReadUpTo(length);
        data.insert(data.end(), block.begin(), block.end());
    }
    return data;
}

bool ImageFits(std::int32_t height, std::int32_t width, std::size_t available) {
    // The 64-bit product keeps 65536 by 65536 from overflowing before the comparison.
    return height >= 0 && width >= 0 &&
           static_cast<std::uint64_t>(height) * static_cast<std::uint64_t>(width) <= available;
}

/// Decodes the codes into `placer`; the status tells how the codes ended.
TQmDecodeStatus DecodeCodes(std::span<const std::uint8_t> data, std::int32_t codeSize,
                            TGifPixelPlacer& placer) {
    const std::int32_t clearCode = 1 << codeSize;
    const std::int32_t endCode = clearCode + 1;
    TQmLsbCodeReader reader(data);
    TQmLzwDictionary dictionary;
    dictionary.Reset(clearCode);
    std::int32_t width = codeSize + 1;
    std::int32_t previous = -1;
    // A string that does not fit the current row is written here first, then split across rows by
    // Put.
    std::uint8_t spill[TQmLzwDictionary::MaxCodes];

    while (!placer.IsFull()) {
        const std::int32_t code = reader.Read(width);
        // A negative code means the data ran out first.
        if (code < 0) {
            return qmdsShortData;
        }
        if (code == clearCode) {
            dictionary.Reset(clearCode);
            width = codeSize + 1;
            previous = -1;
            continue;
        }
        if (code == endCode) {
            return qmdsShortData;
        }
        // Rejected: a code beyond the next free one, a non-literal as the first code after a
        // clear, and, with code size 9 or more, literal codes above 255.
        if (code > dictionary.NextFree() || (previous < 0 && code >= clearCode) ||
            (code < clearCode && code > MaxIndex)) {
            return qmdsInvalid;
        }
        // A full dictionary takes no more entries and keeps 12-bit codes until a clear code.
        if (previous >= 0 && !dictionary.IsFull()) {
            // The code just read may be the one being defined: its first byte is then the
            // previous string's first byte.
            const std::int32_t firstOf = code < dictionary.NextFree() ? code : previous;
            dictionary.Add(previous, dictionary.First(firstOf));
            // Width 3 widens after code 7 is added, when NextFree reaches 8.
            if (dictionary.NextFree() == (1 << width) && width < MaxCodeWidth) {
                ++width;
            }
        }
        const std::int32_t length = dictionary.Length(code);
        // A string that fits the row is written in place, without the spill copy.
        if (length <= placer.RowRoom()) {
            dictionary.Write(code, placer.RowCursor());
            placer.Advance(length);
        } else {
            dictionary.Write(code, spill);
            placer.Put(spill, length);
        }
        previous = code;
    }
    return qmdsComplete;
}

}  // namespace

// Four passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1. Height
// 10: 0, 8, 4, 2, 6, 1, 3, 5, 7, 9; index 5 gives 5 - 2 - 1 = 2, past the third pass's 2 rows, so
// row 1.
std::int32_t GifInterlacedRow(std::int32_t index, std::int32_t height) {
    const std::int32_t firstPass = (height + 7) / 8;
    if (index < firstPass) {
        return index * 8;
    }
    index -= firstPass;
    const std::int32_t secondPass = (height + 3) / 8;
    if (index < secondPass) {
        return 4 + index * 8;
    }
    index -= secondPass;
    const std::int32_t thirdPass = (height + 1) / 4;
    if (index < thirdPass) {
        return 2 + index * 4;
    }
    return 1 + (index - thirdPass) * 2;
}

bool GifLzwEncode(TQmByteSink& sink, std::int32_t height, std::int32_t width,
                  std::int32_t bitsPerPixel, std::span<const std::uint8_t> indices,
                  bool interlaced) {
    if (bitsPerPixel < 1 || bitsPerPixel > 8 || !ImageFits(height, width, indices.size())) {
        return false;
    }
    // The code size is at least 2, so one-bit images are coded with code size 2.
    TGifLzwEncoder encoder(sink, std::max(bitsPerPixel, 2));
    for (std::int32_t index = 0; index < height; ++index) {
        // Rows are encoded in interlaced order when asked, matching the order in which the decoder
        // places them.
        const std::int32_t row = interlaced ? GifInterlacedRow(index, height) : index;
        encoder.EncodeRow(
            indices.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width),
            width);
    }
    encoder.Finish();
    return true;
}

TQmDecodeResult GifLzwDecode(TQmByteSource& source, std::int32_t height, std::int32_t width,
                             std::span<std::uint8_t> target, bool interlaced) {
    const std::size_t start = source.Position();
    std::uint8_t codeSize = 0;
    if (!ImageFits(height, width, target.size()) || !source.ReadByte(codeSize) || codeSize < 1 ||
        codeSize > MaxCodeSize) {
        // Bad dimensions or code size: the source goes back to its start, the target is zeroed and
        // nothing counts as consumed.
        source.Seek(start);
        std::fill(target.begin(), target.end(), std::uint8_t{0});
        return {qmdsInvalid, 0, 0};
    }
    const std::vector<std::uint8_t> data = GatherSubBlocks(source);
    TGifPixelPlacer placer(target, height, width, interlaced);
    const TQmDecodeStatus status = DecodeCodes(data, codeSize, placer);
    placer.ZeroRest();
    if (status == qmdsInvalid) {
        // Invalid codes rewind the source, yet Produced still reports the pixels placed before
        // them; ZeroRest has cleared the rest.
        source.Seek(start);
        return {qmdsInvalid, 0, placer.Produced()};
    }
    // Bytes consumed cover the code size byte and every sub-block up to the terminator, even when
    // the image filled before the end code.
    return {status, source.Position() - start, placer.Produced()};
}

}  // namespace quillmere
