#include "io/codecs/ccitt_decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "io/codecs/bit_stream.h"
#include "io/codecs/ccitt_codes.h"

namespace quillmere {

using namespace ccitt;

namespace {

constexpr std::int32_t SentinelCount = 3;
// No run or mode code starts with more than 10 zero bits, so 11 zeros and a one are an
// end-of-line code, whatever fill zeros stand before them.
constexpr std::int32_t EndOfLineZeros = 11;

enum TRowOutcome { roDone, roInvalid, roEndOfBlock, roNoData };

/// Decodes rows into change lists, one row at a time, and renders them.
class TCcittRowDecoder {
  public:
    TCcittRowDecoder(const TQmCcittParams& params, std::span<const std::uint8_t> data)
        : fParams(params), fReader(data) {
        fReference.assign(SentinelCount, params.Columns);
    }

    TRowOutcome DecodeRow() { return fParams.K < 0 ? DecodeGroupFourRow() : DecodeGroupThreeRow(); }

    /// Writes the row just decoded: black from each even change to the following one.
    void Render(std::uint8_t* row) const {
        std::memset(row, 0, static_cast<std::size_t>(CcittRowBytes(fParams.Columns)));
        for (std::size_t i = 0; i + 1 < fReference.size(); i += 2) {
            const std::int32_t from = fReference[i];
            const std::int32_t to = std::min(fReference[i + 1], fParams.Columns);
            if (from >= fParams.Columns) {
                break;
            }
            FillBlack(row, from, to);
        }
    }

    std::size_t BytesConsumed() const { return fReader.BytesConsumed(); }

  private:
    TRowOutcome DecodeGroupFourRow() {
        if (fParams.EncodedByteAlign) {
            fReader.AlignToByte();
        }
        if (AtEndOfLine()) {
            return roEndOfBlock;
        }
        return DecodeRowData(false);
    }

    TRowOutcome DecodeGroupThreeRow() {
        if (fParams.EncodedByteAlign && !fParams.EndOfLine) {
            fReader.AlignToByte();
        }
        const std::uint64_t start = fReader.BitPosition();
        const bool endOfLine = SkipEndOfLine();
        if (endOfLine && fParams.K == 0 && AtEndOfLine()) {
            return roEndOfBlock;
        }
        return fParams.EncodedByteAlign ? DecodeAlignedRow(start, endOfLine) : DecodeTaggedRow();
    }

    // Writers that leave the end-of-line codes out still put the fill bits where they would
    // have gone, so such a row starts on the next byte boundary. What looked like a code may
    // be fill followed by a row that starts with zeros (a long make-up code, or a tag bit and a
    // vertical code); the reading that fits the byte alignment comes first, and the other one
    // is tried when the row does not decode.
    TRowOutcome DecodeAlignedRow(std::uint64_t start, bool endOfLine) {
        const std::uint64_t afterCode = fReader.BitPosition();
        fReader.SetBitPosition(start);
        fReader.AlignToByte();
        if (!endOfLine) {
            return DecodeTaggedRow();
        }
        const std::uint64_t afterFill = fReader.BitPosition();
        const bool codeEndsOnByte = afterCode % 8 == 0;
        for (const std::uint64_t from :
             {codeEndsOnByte ? afterCode : afterFill, codeEndsOnByte ? afterFill : afterCode}) {
            fReader.SetBitPosition(from);
            const TRowOutcome outcome = DecodeTaggedRow();
            if (outcome != roInvalid) {
                return outcome;
            }
        }
        return roInvalid;
    }

    /// A Group 3 row: the tag bit of two-dimensional coding, then the row.
    TRowOutcome DecodeTaggedRow() {
        bool oneDimensional = true;
        if (fParams.K > 0) {
            oneDimensional = fReader.Read(1) == 1;
            if (AtEndOfLine()) {
                return roEndOfBlock;
            }
        }
        return DecodeRowData(oneDimensional);
    }

    TRowOutcome DecodeRowData(bool oneDimensional) {
        if (fReader.BitsLeft() == 0) {
            return roNoData;
        }
        fChanges.clear();
        const bool decoded = oneDimensional ? DecodeOneDimensional() : DecodeTwoDimensional();
        if (!decoded || fReader.Exhausted()) {
            return fReader.Exhausted() ? roNoData : roInvalid;
        }
        fReference.swap(fChanges);
        fReference.insert(fReference.end(), SentinelCount, fParams.Columns);
        return roDone;
    }

    static void FillBlack(std::uint8_t* row, std::int32_t from, std::int32_t to) {
        while (from < to && (from & 7) != 0) {
            row[from >> 3] |= static_cast<std::uint8_t>(0x80u >> (from & 7));
            ++from;
        }
        if (to - from >= 8) {
            std::memset(row + (from >> 3), 0xFF, static_cast<std::size_t>((to - from) >> 3));
            from += (to - from) & ~7;
        }
        while (from < to) {
            row[from >> 3] |= static_cast<std::uint8_t>(0x80u >> (from & 7));
            ++from;
        }
    }

    bool AtEndOfLine() const { return fReader.Peek(EndOfLineCode.Length) == EndOfLineCode.Bits; }

    /// Consumes an end-of-line code and the zeros before it; false, consuming nothing, when the
    /// next bits are not one.
    bool SkipEndOfLine() {
        const std::uint64_t start = fReader.BitPosition();
        while (fReader.BitsLeft() > 0 && fReader.Peek(1) == 0) {
            fReader.Skip(1);
        }
        if (fReader.BitPosition() - start >= EndOfLineZeros && fReader.BitsLeft() > 0) {
            fReader.Skip(1);
            return true;
        }
        fReader.SetBitPosition(start);
        return false;
    }

    /// One run of `colour`: make-up codes, then a terminating code. -1 for an invalid code or a
    /// run longer than `limit`.
    std::int32_t ReadRun(std::int32_t colour, std::int32_t limit) {
        std::int32_t run = 0;
        for (;;) {
            const TRunEntry& entry =
                LookupRun(static_cast<TColour>(colour), fReader.Peek(RunLookupBits));
            if (entry.Kind == rkInvalid) {
                return -1;
            }
            fReader.Skip(entry.Length);
            run += entry.Run;
            if (run > limit || fReader.Exhausted()) {
                return -1;
            }
            if (entry.Kind == rkTerminating) {
                return run;
            }
        }
    }

    // Runs of no pixels aside, a row has at most one change per pixel; the limit keeps a
    // hostile row from growing the list with every few bits of the data.
    bool TooManyChanges() const {
        return fChanges.size() > 2 * static_cast<std::size_t>(fParams.Columns) + 2;
    }

    bool DecodeOneDimensional() {
        const std::int32_t columns = fParams.Columns;
        std::int32_t position = 0;
        std::int32_t colour = White;
        while (position < columns) {
            const std::int32_t run = ReadRun(colour, columns - position);
            if (run < 0 || TooManyChanges()) {
                return false;
            }
            position += run;
            if (position < columns) {
                fChanges.push_back(position);
            }
            colour ^= 1;
        }
        return true;
    }

    // The mirror of the encoder's two-dimensional coding.
    bool DecodeTwoDimensional() {
        const std::int32_t columns = fParams.Columns;
        std::int32_t a0 = -1;
        std::int32_t colour = White;
        std::size_t b1Index = 0;
        while (a0 < columns) {
            b1Index = b1Index > 0 ? b1Index - 1 : 0;
            while (fReference[b1Index] <= a0 || static_cast<std::int32_t>(b1Index & 1) != colour) {
                ++b1Index;
            }
            const std::int32_t b1 = fReference[b1Index];
            const std::int32_t b2 = fReference[b1Index + 1];
            const TModeEntry& mode = LookupMode(fReader.Peek(ModeLookupBits));
            fReader.Skip(mode.Length);
            if (fReader.Exhausted()) {
                return false;
            }
            switch (mode.Kind) {
                case mkPass:
                    a0 = b2;
                    break;
                case mkVertical: {
                    // a1 = a0 is a run of no pixels; some encoders write them, and libtiff
                    // reads them.
                    const std::int32_t a1 = b1 + mode.Offset;
                    if (a1 > columns || a1 < 0 || a1 < a0 || TooManyChanges()) {
                        return false;
                    }
                    if (a1 < columns) {
                        fChanges.push_back(a1);
                    }
                    a0 = a1;
                    colour ^= 1;
                    break;
                }
                case mkHorizontal: {
                    const std::int32_t start = std::max(a0, 0);
                    const std::int32_t first = ReadRun(colour, columns - start);
                    const std::int32_t second =
                        first < 0 ? -1 : ReadRun(colour ^ 1, columns - start - first);
                    if (second < 0 || start + first + second <= a0 || TooManyChanges()) {
                        return false;
                    }
                    const std::int32_t a1 = start + first;
                    const std::int32_t a2 = a1 + second;
                    for (std::int32_t change : {a1, a2}) {
                        if (change < columns) {
                            fChanges.push_back(change);
                        }
                    }
                    a0 = a2;
                    break;
                }
                case mkInvalid:
                    return false;
            }
        }
        return true;
    }

    const TQmCcittParams& fParams;
    TQmMsbBitReader fReader;
    std::vector<std::int32_t> fChanges;
    std::vector<std::int32_t> fReference;
};

}  // namespace

TQmDecodeResult CcittDecode(const TQmCcittParams& params, std::span<const std::uint8_t> data,
                            std::int32_t rows, std::span<std::uint8_t> target) {
    const std::int64_t rowBytes = CcittRowBytes(params.Columns);
    if (rowBytes == 0 || rows < 0 ||
        static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(rowBytes) > target.size()) {
        std::fill(target.begin(), target.end(), std::uint8_t{0});
        return {qmdsInvalid, 0, 0};
    }
    const auto stride = static_cast<std::size_t>(rowBytes);
    TCcittRowDecoder decoder(params, data);
    TQmDecodeStatus status = qmdsComplete;
    std::int32_t row = 0;
    for (; row < rows; ++row) {
        const TRowOutcome outcome = decoder.DecodeRow();
        if (outcome != roDone) {
            status = outcome == roInvalid ? qmdsInvalid : qmdsShortData;
            break;
        }
        decoder.Render(target.data() + static_cast<std::size_t>(row) * stride);
    }
    const std::size_t produced = static_cast<std::size_t>(row) * stride;
    std::fill(target.begin() + static_cast<std::ptrdiff_t>(produced), target.end(),
              std::uint8_t{0});
    return {status, decoder.BytesConsumed(), produced};
}

}  // namespace quillmere
