/*
 * Codes packed bilevel rows as fax data, one row at a time. EncodeRow finds the row's changing
 * elements into fChanges and writes the row's prefix (fill, end-of-line code, tag bit) through
 * BeginRow. It then codes the row either as alternating runs or in pass, vertical and horizontal
 * modes against fReference, the previous row's changes. Afterwards the two lists swap, so the row
 * just coded becomes the next row's reference. Finish ends the block on a byte boundary and resets
 * the reference to a white row and the row counter; CcittEncodeBlock drives one encoder over whole
 * rows, then finishes it.
 */
#include "io/codecs/ccitt_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "io/codecs/ccitt_codes.h"

namespace quillmere {

using namespace ccitt;

namespace {

// Both change lists end with Columns three times, so that b1, b2 and a2 always exist.
constexpr std::int32_t SentinelCount = 3;

/// First position from `start` whose pixel differs from `colour`, or `columns`.
std::int32_t NextChange(const std::uint8_t* row, std::int32_t columns, std::int32_t start,
                        std::int32_t colour) {
    // XOR with flip turns pixels of `colour` into 0 bits, so any set bit marks a pixel of the
    // other colour: for Black, byte 0xF0 becomes 0x0F.
    const std::uint8_t flip = colour == Black ? 0xFF : 0x00;
    const std::int32_t lastByte = (columns - 1) >> 3;
    std::int32_t byte = start >> 3;
    // The mask drops pixels left of start: start 11 gives start & 7 = 3 and mask 0x1F, keeping
    // pixels 11 to 15 of byte 1.
    auto differing = static_cast<std::uint8_t>((row[byte] ^ flip) & (0xFFu >> (start & 7)));
    while (differing == 0) {
        if (++byte > lastByte) {
            return columns;
        }
        // Padding bits past Columns may differ too; the min below clamps them. With Columns 10 and
        // white pixels 8 and 9, byte 0x3F gives 8 + 2 = 10, which is Columns.
        differing = static_cast<std::uint8_t>(row[byte] ^ flip);
    }
    return std::min(byte * 8 + std::countl_zero(differing), columns);
}

/// The changing elements of a row: positions whose pixel differs from the one on its left (the
/// pixel left of the row counting as white), then the sentinels.
void FindChanges(const std::uint8_t* row, std::int32_t columns,
                 std::vector<std::int32_t>& changes) {
    changes.clear();
    std::int32_t colour = White;
    // Starting from white makes a row that begins black yield a change at 0.
    std::int32_t position = NextChange(row, columns, 0, colour);
    while (position < columns) {
        changes.push_back(position);
        colour ^= 1;
        position = NextChange(row, columns, position, colour);
    }
    changes.insert(changes.end(), SentinelCount, columns);
}

}  // namespace

TQmCcittEncoder::TQmCcittEncoder(const TQmCcittParams& params) : fParams(params) {
    fReference.assign(SentinelCount, std::max(fParams.Columns, 0));
}

void TQmCcittEncoder::PutCode(std::uint16_t bits, std::uint8_t length, TQmByteSink& sink) {
    fWriter.Put(bits, length, sink);
}

// Runs of 2624 or more take 2560-pixel make-up codes first; a remainder from 2560 to 2623 still
// fits one make-up code of multiple 40. Run 2700: make-up 2560, then make-up 128 (multiple 2),
// then terminating 12.
void TQmCcittEncoder::PutRun(std::int32_t run, std::int32_t colour, TQmByteSink& sink) {
    const auto tone = static_cast<TColour>(colour);
    while (run >= LongestMakeUp + 64) {
        const TCode& code = MakeUpCode(tone, LongestMakeUp / 64);
        PutCode(code.Bits, code.Length, sink);
        run -= LongestMakeUp;
    }
    if (run >= 64) {
        const TCode& code = MakeUpCode(tone, run / 64);
        PutCode(code.Bits, code.Length, sink);
        run %= 64;
    }
    const TCode& code = TerminatingCode(tone, run);
    PutCode(code.Bits, code.Length, sink);
}

void TQmCcittEncoder::BeginRow(bool oneDimensional, TQmByteSink& sink) {
    if (fParams.K >= 0 && fParams.EndOfLine) {
        if (fParams.EncodedByteAlign) {
            // The fill makes pending bits + fill + 12 a multiple of 8: with 5 pending, (5 + 12) %
            // 8 = 1, so fill is 7 and 5 + 7 + 12 = 24.
            const std::int32_t fill = (8 - (fWriter.PendingBits() + EndOfLineCode.Length) % 8) % 8;
            PutCode(0, static_cast<std::uint8_t>(fill), sink);
        }
        PutCode(EndOfLineCode.Bits, EndOfLineCode.Length, sink);
    } else if (fParams.EncodedByteAlign) {
        fWriter.AlignToByte(sink);
    }
    // The tag bit is 1 for a one-dimensional row, 0 for a two-dimensional one; K of 0 or below
    // writes none.
    if (fParams.K > 0) {
        PutCode(oneDimensional ? 1 : 0, 1, sink);
    }
}

// Runs alternate from white, so a row that begins black starts with a white run of 0. Columns 8,
// changes {2, 5, 8, 8, 8}: white 2, black 3, then white 3 up to Columns.
void TQmCcittEncoder::EncodeOneDimensional(TQmByteSink& sink) {
    std::int32_t position = 0;
    std::int32_t colour = White;
    for (std::int32_t change : fChanges) {
        if (change >= fParams.Columns) {
            break;
        }
        PutRun(change - position, colour, sink);
        position = change;
        colour ^= 1;
    }
    PutRun(fParams.Columns - position, colour, sink);
}

// T.4 two-dimensional coding: a0 is the last coded position (-1 before the row), a1 and a2 the
// next changes on this row, b1 the first change on the row above right of a0 that goes to the
// colour opposite to a0's, b2 the change after it. A change at index i of a list goes to black
// when i is even.
void TQmCcittEncoder::EncodeTwoDimensional(TQmByteSink& sink) {
    const std::int32_t columns = fParams.Columns;
    std::int32_t a0 = -1;
    std::int32_t colour = White;
    std::size_t a1Index = 0;
    std::size_t b1Index = 0;
    while (a0 < columns) {
        const std::int32_t a1 = fChanges[a1Index];
        // Stepping back one index finds a reference change left of the old b1, which a vertical
        // code with a negative offset can leave right of the new a0.
        b1Index = b1Index > 0 ? b1Index - 1 : 0;
        // The search stops because the sentinels equal Columns, which exceeds a0 here, at both
        // parities; b1Index + 1 stays within the three sentinels.
        while (fReference[b1Index] <= a0 || static_cast<std::int32_t>(b1Index & 1) != colour) {
            ++b1Index;
        }
        const std::int32_t b1 = fReference[b1Index];
        const std::int32_t b2 = fReference[b1Index + 1];
        // Pass mode: both b1 and b2 lie left of a1, so a0 jumps to b2 without changing colour.
        if (b2 < a1) {
            PutCode(PassCode.Bits, PassCode.Length, sink);
            a0 = b2;
        } else if (a1 - b1 >= -MaxVerticalOffset && a1 - b1 <= MaxVerticalOffset) {
            const TCode& code = VerticalCode(a1 - b1);
            PutCode(code.Bits, code.Length, sink);
            a0 = a1;
            colour ^= 1;
            ++a1Index;
        } else {
            const std::int32_t a2 = fChanges[a1Index + 1];
            PutCode(HorizontalCode.Bits, HorizontalCode.Length, sink);
            PutRun(a1 - std::max(a0, 0), colour, sink);
            PutRun(a2 - a1, colour ^ 1, sink);
            a0 = a2;
            a1Index += 2;
        }
    }
}

void TQmCcittEncoder::EncodeRow(std::span<const std::uint8_t> row, TQmByteSink& sink) {
    if (fParams.Columns < 1) {
        return;
    }
    const auto rowBytes = static_cast<std::size_t>(CcittRowBytes(fParams.Columns));
    // A short row is copied into a zeroed buffer, so pixels past its end code as white.
    if (row.size() < rowBytes) {
        fPaddedRow.assign(rowBytes, 0);
        std::memcpy(fPaddedRow.data(), row.data(), row.size());
        row = fPaddedRow;
    }
    FindChanges(row.data(), fParams.Columns, fChanges);
    // fRowInBlock counts rows since the last Finish, so with K 4 rows 0, 4, 8 of a block are
    // one-dimensional.
    const bool oneDimensional = fParams.K == 0 || (fParams.K > 0 && fRowInBlock % fParams.K == 0);
    BeginRow(oneDimensional, sink);
    if (oneDimensional) {
        EncodeOneDimensional(sink);
    } else {
        EncodeTwoDimensional(sink);
    }
    // The old reference becomes the buffer FindChanges clears and refills for the next row.
    fChanges.swap(fReference);
    ++fRowInBlock;
}

void TQmCcittEncoder::Finish(TQmByteSink& sink) {
    if (fParams.Columns < 1) {
        return;
    }
    if (fParams.EndOfBlock) {
        // Six end-of-line codes for Group 3, two for Group 4; Group 3 two-dimensional follows each
        // with tag bit 1.
        const std::int32_t codes = fParams.K < 0 ? 2 : 6;
        for (std::int32_t i = 0; i < codes; ++i) {
            PutCode(EndOfLineCode.Bits, EndOfLineCode.Length, sink);
            if (fParams.K > 0) {
                PutCode(1, 1, sink);
            }
        }
    }
    fWriter.AlignToByte(sink);
    fReference.assign(SentinelCount, fParams.Columns);
    fRowInBlock = 0;
}

void CcittEncodeBlock(const TQmCcittParams& params, std::span<const std::uint8_t> rows,
                      TQmByteSink& sink) {
    TQmCcittEncoder encoder(params);
    const auto rowBytes = static_cast<std::size_t>(CcittRowBytes(params.Columns));
    // A trailing partial row is not coded; rowBytes 0 stops the loop before any row.
    for (std::size_t offset = 0; rowBytes > 0 && offset + rowBytes <= rows.size();
         offset += rowBytes) {
        encoder.EncodeRow(rows.subspan(offset, rowBytes), sink);
    }
    encoder.Finish(sink);
}

}  // namespace quillmere
