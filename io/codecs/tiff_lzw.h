#pragma once

#include <cstdint>
#include <span>

#include "io/codecs/bit_stream.h"
#include "io/codecs/byte_buffer.h"
#include "io/codecs/lzw_hash.h"

namespace quillmere {

/// The TIFF LZW encoder's state across the rows of one strip (also used for PDF's LZWDecode,
/// whose default early change is the same). Each strip starts with a clear code and ends with
/// the end code and a byte boundary.
class TQmTiffLzwEncoderState {
  public:
    void EncodeRow(std::span<const std::uint8_t> row, TQmByteSink& sink);
    /// Ends the strip; the next row starts a new one.
    void FinishStrip(TQmByteSink& sink);

  private:
    void StartStrip(TQmByteSink& sink);
    void ResetTable();
    void Output(std::int32_t code, TQmByteSink& sink);
    void AfterNewCode(TQmByteSink& sink);

    TQmLzwHashTable fHash;
    TQmMsbBitWriter fWriter;
    std::int32_t fPrefix = -1;
    std::int32_t fNextFree = 0;
    std::int32_t fWidth = 0;
    bool fInStrip = false;
};

/// The TIFF writer's exchangeable LZW encoder: called once per row, and once with an empty row
/// to finish the strip.
using TQmTIFFLZWCompFunc = void (*)(std::span<const std::uint8_t> row, TQmByteSink& sink,
                                    TQmTiffLzwEncoderState& state);

/// The TIFF reader's exchangeable LZW decoder: decodes one strip into `target`.
using TQmTIFFLZWDecompFunc = TQmDecodeResult (*)(std::span<const std::uint8_t> strip,
                                                 std::span<std::uint8_t> target);

/// The default encoder: the TIFF 6.0 variant of LZW. Codes are written most significant bit
/// first, 9 to 12 bits wide, widening one code early; clear code 256, end code 257; the string
/// table is the 5003-slot hash and is cleared before the next free code would pass 4093.
void TiffLzwEncode(std::span<const std::uint8_t> row, TQmByteSink& sink,
                   TQmTiffLzwEncoderState& state);

/// The default decoder for one strip. Complete when the target is full; ShortData when the end
/// code or the end of the strip comes first (the rest of the target is 0); Invalid for a code
/// beyond the next free one. Strips of encoders older than TIFF 6.0 (codes least significant
/// bit first, no early change; they start with the bytes 0x00 0x01) are read as well.
TQmDecodeResult TiffLzwDecode(std::span<const std::uint8_t> strip, std::span<std::uint8_t> target);

}  // namespace quillmere
