/*
 * Turns the tags of a TIFF held in TTiffStrips into calls on the project's decoders. TiffFaxParams
 * maps Compression and T4Options to CCITT parameters, and CanDecode tells which tag combinations
 * DecodeStrips handles. DecodeStrips decodes each strip, undoes the predictor row by row and joins
 * the rows, while Concatenated only joins the strips of an uncompressed file.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "io/codecs/bit_order.h"
#include "io/codecs/ccitt_decoder.h"
#include "io/codecs/packbits.h"
#include "io/codecs/predictor.h"
#include "io/codecs/tiff_lzw.h"
#include "tests/support/tiff_file.h"

namespace quillmere::testing {

/// What a TIFF's compression and T4Options say about its fax data.
inline TQmCcittParams TiffFaxParams(const TTiffStrips& tiff) {
    const auto columns = static_cast<std::int32_t>(tiff.Width);
    // Compression 2 gets Modified Huffman. Compression 3 gets T4, with bit 0 of T4Options passed
    // as the T4 flag and bit 2 turning on byte alignment. Every other value, 4 included, falls to
    // T6.
    switch (tiff.Compression) {
        case 2:
            return CcittParamsModifiedHuffman(columns);
        case 3: {
            TQmCcittParams params = CcittParamsT4(columns, (tiff.T4Options & 1) != 0);
            params.EncodedByteAlign = (tiff.T4Options & 4) != 0;
            return params;
        }
        default:
            return CcittParamsT6(columns);
    }
}

inline bool CanDecode(const TTiffStrips& tiff) {
    // These are the compressions DecodeStrips dispatches: LZW 5, PackBits 32773, and the fax
    // values 2 to 4.
    const bool coder = tiff.Compression == 2 || tiff.Compression == 3 || tiff.Compression == 4 ||
                       tiff.Compression == 5 || tiff.Compression == 32773;
    const std::int32_t bits = tiff.BitsPerSample;
    // Predictor 1 means none, 2 needs whole 8- to 64-bit samples, and 3 needs one of the
    // floating-point sizes listed.
    const bool predictor =
        tiff.Predictor == 1 ||
        (tiff.Predictor == 2 && (bits == 8 || bits == 16 || bits == 32 || bits == 64)) ||
        (tiff.Predictor == 3 && (bits == 16 || bits == 24 || bits == 32 || bits == 64));
    // Separate planes are refused, since DecodeStrips treats each row as interleaved samples.
    return coder && predictor && !tiff.SeparatePlanes;
}

/// The image rows of all strips, decoded with our coders as the TIFF's tags say; the status of
/// every strip goes to `statuses`.
inline std::vector<std::uint8_t> DecodeStrips(const TTiffStrips& tiff,
                                              std::vector<TQmDecodeStatus>& statuses) {
    std::vector<std::uint8_t> image;
    // A strip whose first row lies at or past Height is ignored, e.g. a fifth strip of 16 rows in
    // a 64-row image.
    for (std::size_t i = 0; i < tiff.Strips.size() && i * tiff.RowsPerStrip < tiff.Height; ++i) {
        // A copy, so the bit reversal leaves the input untouched.
        std::vector<std::uint8_t> coded = tiff.Strips[i];
        if (tiff.FillOrder == 2) {
            ReverseBitOrder(coded);
        }
        const std::uint32_t rows = tiff.RowsInStrip(i);
        // The buffer holds exactly the rows this strip carries, so a full decode reports
        // qmdsComplete.
        std::vector<std::uint8_t> strip(tiff.RowBytes() * rows);
        TQmDecodeResult result;
        if (tiff.Compression == 5) {
            result = TiffLzwDecode(coded, strip);
        } else if (tiff.Compression == 32773) {
            result = PackBitsDecode(coded, strip);
        } else {
            result =
                CcittDecode(TiffFaxParams(tiff), coded, static_cast<std::int32_t>(rows), strip);
        }
        statuses.push_back(result.Status);
        // The predictor is undone on every row even when the strip failed. The rows still join the
        // image, so its size does not depend on the statuses.
        for (std::size_t at = 0; at < strip.size(); at += tiff.RowBytes()) {
            const std::span<std::uint8_t> row = std::span(strip).subspan(at, tiff.RowBytes());
            if (tiff.Predictor == 2) {
                UndoHorizontalPredictor(row, tiff.SamplesPerPixel, tiff.BitsPerSample,
                                        tiff.BigEndian);
            } else if (tiff.Predictor == 3) {
                UndoFloatingPointPredictor(row, tiff.SamplesPerPixel, tiff.BitsPerSample,
                                           tiff.BigEndian);
            }
        }
        image.insert(image.end(), strip.begin(), strip.end());
    }
    return image;
}

/// The strips of an uncompressed TIFF, one after the other.
inline std::vector<std::uint8_t> Concatenated(const TTiffStrips& tiff) {
    std::vector<std::uint8_t> bytes;
    for (const std::vector<std::uint8_t>& strip : tiff.Strips) {
        bytes.insert(bytes.end(), strip.begin(), strip.end());
    }
    return bytes;
}

}  // namespace quillmere::testing
