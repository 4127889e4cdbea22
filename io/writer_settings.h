#pragma once

#include <cstdint>

namespace quillmere {

/// What the user chose for the writers, kept with the destination settings and stored (settings,
/// job files) under the names of the settings table. The record of the format being written
/// takes what concerns it (io/format_record.h); options of single formats apply wherever a file
/// of that format is written, in keep mode too, and their 0 leaves the writer as it is.
struct TWriterSettings {
    /// The quality, 0 to 100, of the lossy writers (JPEG, WebP, AVIF, JPEG XL) and of the JPEG
    /// coding inside TIFF and PDF.
    std::int32_t JPEGQuality = 100;
    std::int32_t PNGCompression = 5;
    /// WebP output: lossless instead of lossy at the quality.
    bool WebPLossless = false;
    /// AVIF output (at the quality): the encoder's speed, 0 slowest and smallest to 9.
    std::int32_t AVIFSpeed = 6;
    /// JPEG XL output: the encoder's effort, 1 fastest to 9 smallest.
    std::int32_t JXLEffort = 7;
    /// JPEG XL output: lossless instead of at the quality.
    bool JXLLossless = false;
    /// JPEG XL from a JPEG source whose pixels no action changes: coded afresh from the pixels
    /// instead of the JPEG's own data recompressed without loss (which gives back the very JPEG).
    bool JXLRecodeJPEG = false;
    /// TIFF: 0 as the source or uncompressed, 1 none, 2 LZW, 3 Deflate, 4 PackBits, 5 JPEG,
    /// 6 G3, 7 G4 (G3 and G4 code black-and-white images; others are then stored uncompressed).
    std::int32_t TIFFCompression = 0;
    /// PDF: 0 Group 4 for black and white and colour uncompressed, 1 none, 2 LZW, 3 JPEG, 4 G4.
    std::int32_t PDFCompression = 0;
    /// PDF page: 0 A4, 1 US Letter, 2 the image's own size.
    std::int32_t PDFPaper = 0;
    bool JPEGProgressive = false;
    /// JPEG chroma subsampling: 0 the writer's default, 1 4:4:4, 2 4:2:2, 3 4:2:0.
    std::int32_t JPEGSubsampling = 0;
};

}  // namespace quillmere
