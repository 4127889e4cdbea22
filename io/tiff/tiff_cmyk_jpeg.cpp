/*
 * Codes an RGB image as a CMYK JPEG byte stream in memory: each row is converted to CMYK, its
 * bytes are inverted, and the row is fed to the compressor, with the JFIF and Adobe segments
 * turned off.
 */
#include "io/tiff/tiff_cmyk_jpeg.h"

#include <algorithm>

#include "image/color_models.h"
#include "io/jpeg/jpeg_codec.h"
#include "io/stream.h"

namespace quillmere {

namespace {

bool SetUp(TJpegCompressor& codec, const TQmBitmap& image, std::int32_t quality) {
    if (!codec.Create(image.Width(), image.Height(), JCS_CMYK, 4) ||
        !codec.SetColorSpace(JCS_CMYK)) {
        return false;
    }
    codec.Info().write_JFIF_header = FALSE;
    codec.Info().write_Adobe_marker = FALSE;
    // Quality outside 1..100 is pulled to the nearer end: 0 becomes 1, 150 becomes 100.
    return codec.SetQuality(std::clamp(quality, 1, 100));
}

bool WriteInkRows(TJpegCompressor& codec, const TQmBitmap& image) {
    const auto width = static_cast<std::size_t>(image.Width());
    std::vector<TCMYK> row(width);
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        RGBToCMYKRow(reinterpret_cast<const TRGB*>(image.RowPointer(y)), row.data(), width);
        // Our CMYK samples are inverted (255 = no ink), as in stand-alone CMYK JPEG files.
        auto* bytes = reinterpret_cast<std::uint8_t*>(row.data());
        std::transform(bytes, bytes + width * 4, bytes,
                       [](std::uint8_t value) { return static_cast<std::uint8_t>(255 - value); });
        if (!codec.WriteScanline(bytes)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeInkCMYKJPEG(const TQmBitmap& image, std::int32_t quality) {
    TQmMemoryStream stream;
    bool failed = false;
    {
        TJpegCompressor codec(stream, failed);
        if (!SetUp(codec, image, quality) || !codec.StartCompress() ||
            !WriteInkRows(codec, image) || !codec.FinishCompress()) {
            failed = true;
        }
    }
    // Any failure gives an empty vector rather than partial data.
    return failed ? std::vector<std::uint8_t>{} : stream.Data();
}

}  // namespace quillmere
