#pragma once

#include <cstdint>

namespace quillmere {

/// How a block of fax-coded rows is laid out. The names follow PDF's CCITTFaxDecode
/// parameters; the presets below give TIFF's compressions 2, 3 and 4. The coders code bit 0 as
/// white and bit 1 as black, most significant bit first; which of them the image shows as black
/// (PhotometricInterpretation, BlackIs1) is the container's business.
struct TQmCcittParams {
    /// Below 0: Group 4 (T.6), every row two-dimensional. 0: Group 3 one-dimensional (T.4, and
    /// Modified Huffman). Above 0: Group 3 two-dimensional, a tag bit before every row telling
    /// how it is coded; the encoder codes the first row of every K one-dimensionally and the
    /// others two-dimensionally, so K = 1 codes every row one-dimensionally.
    std::int32_t K = 0;
    /// Pixels per row, at least 1.
    std::int32_t Columns = 1728;
    /// Group 3: an end-of-line code before every row.
    bool EndOfLine = false;
    /// Every row starts on a byte boundary; with EndOfLine the fill bits go before the
    /// end-of-line code so that it ends on a byte boundary (TIFF's T4Options bit 2).
    bool EncodedByteAlign = false;
    /// After the last row of a block: the return-to-control sequence (six end-of-line codes)
    /// for Group 3, the end-of-facsimile-block (two) for Group 4.
    bool EndOfBlock = false;
};

/// TIFF compression 2: one-dimensional rows without end-of-line codes, each on a byte boundary.
constexpr TQmCcittParams CcittParamsModifiedHuffman(std::int32_t columns) {
    return {.K = 0,
            .Columns = columns,
            .EndOfLine = false,
            .EncodedByteAlign = true,
            .EndOfBlock = false};
}

/// TIFF compression 3: an end-of-line code before every row; two-dimensional coding as T4Options
/// bit 0 asks, with a one-dimensional row every four as fax machines of fine resolution use.
constexpr TQmCcittParams CcittParamsT4(std::int32_t columns, bool twoDimensional) {
    return {.K = twoDimensional ? 4 : 0,
            .Columns = columns,
            .EndOfLine = true,
            .EncodedByteAlign = false,
            .EndOfBlock = false};
}

/// TIFF compression 4: two-dimensional rows, the strip ended by the end-of-facsimile-block code.
constexpr TQmCcittParams CcittParamsT6(std::int32_t columns) {
    return {.K = -1,
            .Columns = columns,
            .EndOfLine = false,
            .EncodedByteAlign = false,
            .EndOfBlock = true};
}

/// Bytes of one packed row of `columns` pixels.
constexpr std::int64_t CcittRowBytes(std::int32_t columns) {
    return columns > 0 ? (std::int64_t{columns} + 7) / 8 : 0;
}

}  // namespace quillmere
