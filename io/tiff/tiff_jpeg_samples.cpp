/*
 * Decodes JPEG streams into one buffer of raw components and converts that buffer to 24-bit RGB
 * pixels. A caller first sizes the buffer with AllocateSamples, then calls DecodeJPEGSamples once
 * per strip or tile at its corner, then calls StoreJPEGSamples once for the whole page. The
 * samples' cancel request goes to every decoder and is checked after each stream.
 */
#include "io/tiff/tiff_jpeg_samples.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "image/color_models.h"
#include "io/jpeg/jpeg_codec.h"
#include "io/progress.h"

namespace quillmere {

bool AllocateSamples(TQmJPEGSamples& samples) {
    try {
        // The buffer is zero-filled, so any area that no stream covers stays zero.
        samples.Data.assign(static_cast<std::size_t>(samples.Bytes()), 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool DecodeJPEGSamples(std::span<const std::uint8_t> jpeg, std::uint32_t left, std::uint32_t top,
                       TQmJPEGSamples& samples) {
    // This check keeps Width - left and Height - top from wrapping around in the unsigned sums
    // below.
    if (left >= samples.Width || top >= samples.Height) {
        return false;
    }
    TQmMemoryStream source(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()));
    bool failed = false;
    TJpegDecompressor codec(source, failed, samples.CancelRequest);
    if (!codec.ReadHeader()) {
        return false;
    }
    jpeg_decompress_struct& info = codec.Info();
    if (info.num_components != samples.Components) {
        return false;
    }
    // With unknown colour spaces, libjpeg passes the components through without converting them.
    info.jpeg_color_space = JCS_UNKNOWN;
    info.out_color_space = JCS_UNKNOWN;
    info.do_fancy_upsampling = FALSE;
    if (!codec.StartDecompress()) {
        return false;
    }
    const auto components = static_cast<std::size_t>(samples.Components);
    // For example, a 256-wide tile at left 400 on a 500-wide page copies only 100 columns.
    const std::uint32_t columns = std::min<std::uint32_t>(info.output_width, samples.Width - left);
    const std::uint32_t rows = std::min<std::uint32_t>(info.output_height, samples.Height - top);
    // Each scanline fills the frame's full width, so the row buffer is that wide even when fewer
    // columns are copied.
    std::vector<std::uint8_t> row(std::size_t{info.output_width} * components);
    for (std::uint32_t r = 0; r < rows && codec.ReadScanline(row.data()); ++r) {
        std::memcpy(
            samples.Data.data() + ((top + r) * std::size_t{samples.Width} + left) * components,
            row.data(), columns * components);
    }
    // A stream that broke off partway still counts as decoded unless cancellation was requested.
    return !CancelRequested(samples.CancelRequest);
}

void StoreJPEGSamples(const TQmJPEGSamples& samples, std::int32_t photometric,
                      const TQmYCbCrParams& ycbcr, TQmBitmap& bitmap) {
    const TQmYCbCrConverter converter(ycbcr);
    const auto components = static_cast<std::size_t>(samples.Components);
    for (std::uint32_t y = 0; y < samples.Height; ++y) {
        const std::uint8_t* in = samples.Data.data() + y * std::size_t{samples.Width} * components;
        auto* out = reinterpret_cast<TRGB*>(bitmap.RowPointer(static_cast<std::int32_t>(y)));
        for (std::uint32_t x = 0; x < samples.Width; ++x, in += components) {
            // With one or two components, the first one is taken as grey.
            if (components < 3) {
                out[x] = TRGB{in[0], in[0], in[0]};
            } else if (components == 4 && photometric == 5) {
                // File CMYK is ink; ours stores each byte inverted.
                out[x] = CMYK2RGB(TCMYK{static_cast<std::uint8_t>(255 - in[0]),
                                        static_cast<std::uint8_t>(255 - in[1]),
                                        static_cast<std::uint8_t>(255 - in[2]),
                                        static_cast<std::uint8_t>(255 - in[3])});
            } else if (photometric == 6) {
                out[x] = converter.ToRGB(in[0], in[1], in[2]);
            } else {
                // This also catches three or more components that are neither CMYK nor YCbCr. TRGB
                // takes blue first, so the coded order is reversed.
                out[x] = TRGB{in[2], in[1], in[0]};
            }
        }
    }
}

}  // namespace quillmere
