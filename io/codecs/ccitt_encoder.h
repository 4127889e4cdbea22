#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "io/codecs/bit_stream.h"
#include "io/codecs/byte_buffer.h"
#include "io/codecs/ccitt_params.h"

namespace quillmere {

/// Fax encoder (Modified Huffman, T.4 one- and two-dimensional, T.6), one row at a time. Rows are
/// packed, most significant bit first, bit 1 black; bits past Columns are ignored. A block is
/// the rows up to Finish (a TIFF strip, or a whole PDF or PostScript image).
class TQmCcittEncoder {
  public:
    explicit TQmCcittEncoder(const TQmCcittParams& params);

    /// Codes one row of CcittRowBytes(Columns) bytes; a shorter row counts as white past its end.
    void EncodeRow(std::span<const std::uint8_t> row, TQmByteSink& sink);
    /// Ends the block (with its end code when EndOfBlock is asked) on a byte boundary. The next
    /// row starts a new block, coded as if above it stood a white row.
    void Finish(TQmByteSink& sink);

  private:
    void BeginRow(bool oneDimensional, TQmByteSink& sink);
    void PutCode(std::uint16_t bits, std::uint8_t length, TQmByteSink& sink);
    void PutRun(std::int32_t run, std::int32_t colour, TQmByteSink& sink);
    void EncodeOneDimensional(TQmByteSink& sink);
    void EncodeTwoDimensional(TQmByteSink& sink);

    TQmCcittParams fParams;
    TQmMsbBitWriter fWriter;
    std::vector<std::int32_t> fChanges;
    std::vector<std::int32_t> fReference;
    std::vector<std::uint8_t> fPaddedRow;
    std::int64_t fRowInBlock = 0;
};

/// Codes the rows of `rows` (whole rows of CcittRowBytes(Columns) bytes) as one block.
void CcittEncodeBlock(const TQmCcittParams& params, std::span<const std::uint8_t> rows,
                      TQmByteSink& sink);

}  // namespace quillmere
