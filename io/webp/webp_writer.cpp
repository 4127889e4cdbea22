/*
 * Encodes a bitmap as WebP and writes it to a stream. The bitmap is flattened into BGR or BGRA
 * bytes. libwebp encodes these into memory, with a progress hook that checks the params' cancel
 * request. The result is then written as is or, when an ICC profile or Exif block exists, wrapped
 * by the muxer together with those chunks. Small owner classes free the picture, encoder output,
 * muxer and assembled data on every path, including exceptions.
 */
#include "io/webp/webp_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "io/exif.h"
#include "io/progress.h"
#include "platform/error.h"

namespace quillmere {

namespace {

/// A picture for the encoder and the memory its output goes to, freed together.
class TEncoding {
  public:
    TEncoding() {
        WebPPictureInit(&fPicture);
        WebPMemoryWriterInit(&fOutput);
        // The encoder hands its output to WebPMemoryWrite, which appends it to fOutput through
        // custom_ptr; Data and Size read it after encoding.
        fPicture.writer = WebPMemoryWrite;
        fPicture.custom_ptr = &fOutput;
    }
    ~TEncoding() {
        WebPPictureFree(&fPicture);
        WebPMemoryWriterClear(&fOutput);
    }
    // A copy's custom_ptr would still point at the original's writer, and both destructors would
    // free the same memory.
    TEncoding(const TEncoding&) = delete;
    TEncoding& operator=(const TEncoding&) = delete;

    WebPPicture& Picture() { return fPicture; }
    const std::uint8_t* Data() const { return fOutput.mem; }
    std::size_t Size() const { return fOutput.size; }

  private:
    WebPPicture fPicture;
    WebPMemoryWriter fOutput;
};

struct TMuxDelete {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

/// WebPData the muxer assembled.
class TAssembled {
  public:
    TAssembled() { WebPDataInit(&fData); }
    ~TAssembled() { WebPDataClear(&fData); }
    TAssembled(const TAssembled&) = delete;
    TAssembled& operator=(const TAssembled&) = delete;
    WebPData* Get() { return &fData; }

  private:
    WebPData fData;
};

/// The pixels as blue, green, red (and alpha) bytes, one row after the other.
std::vector<std::uint8_t> InterleavedPixels(const TQmBitmap& bitmap, bool withAlpha) {
    TQmBitmap colour;
    colour.Assign(bitmap);
    // Works on a copy so the const source is not changed; a bitmap that cannot be brought to
    // qm24RGB is refused.
    if (!colour.CheckFormat({qm24RGB}, true)) {
        throw EQmError("ErrorWebPNotTrueColour",
                       "WebP: the image cannot be converted to true colour", {});
    }
    const std::size_t width = static_cast<std::size_t>(bitmap.Width());
    const std::size_t channels = withAlpha ? 4 : 3;
    std::vector<std::uint8_t> pixels(width * channels * static_cast<std::size_t>(bitmap.Height()));
    const TQmBitmap* alpha = withAlpha ? bitmap.AlphaChannelOpt() : nullptr;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* source = colour.RowPointer(y);
        std::uint8_t* target = pixels.data() + static_cast<std::size_t>(y) * width * channels;
        if (alpha == nullptr) {
            std::memcpy(target, source, width * 3);
            continue;
        }
        const std::uint8_t* opacity = alpha->RowPointer(y);
        // With alpha each pixel grows from 3 to 4 bytes: the three colour bytes, then the opacity
        // byte of the same column.
        for (std::size_t x = 0; x < width; ++x) {
            std::memcpy(target + 4 * x, source + 3 * x, 3);
            target[4 * x + 3] = opacity[x];
        }
    }
    return pixels;
}

/// The encoder's progress hook: a set cancel request stops the encoding.
int GoOnUnlessCancelled(int /*percent*/, const WebPPicture* picture) {
    // Returning 0 makes libwebp abort with VP8_ENC_ERROR_USER_ABORT, which Encode reports as false
    // rather than as an error.
    return CancelRequested(static_cast<const std::atomic<bool>*>(picture->user_data)) ? 0 : 1;
}

/// False when the params' cancel request stopped the encoder.
bool Encode(const std::vector<std::uint8_t>& pixels, int width, int height, bool withAlpha,
            const TQmIOParams& params, TEncoding& encoding) {
    WebPConfig config;
    const float quality = static_cast<float>(std::clamp(params.WebP_Quality, 0, 100));
    if (!WebPConfigInit(&config)) {
        throw EQmError("ErrorWebPLibrary", "WebP: the encoder library does not match", {});
    }
    config.quality = quality;
    if (params.WebP_Lossless) {
        // Lossless keeps the colour of transparent pixels too.
        WebPConfigLosslessPreset(&config, 6);
        config.exact = 1;
    }
    WebPPicture& picture = encoding.Picture();
    // Lossless encoding works on ARGB samples and lossy encoding on YUV.
    picture.use_argb = params.WebP_Lossless ? 1 : 0;
    picture.width = width;
    picture.height = height;
    picture.progress_hook = GoOnUnlessCancelled;
    picture.user_data = const_cast<std::atomic<bool>*>(params.CancelRequest);
    // Example: 100 pixels wide with alpha gives 400 bytes per row, matching the rows
    // InterleavedPixels builds.
    const int stride = width * (withAlpha ? 4 : 3);
    const int imported = withAlpha ? WebPPictureImportBGRA(&picture, pixels.data(), stride)
                                   : WebPPictureImportBGR(&picture, pixels.data(), stride);
    const bool encoded = imported && WebPEncode(&config, &picture);
    // A user abort returns false; any other failure of import or encode throws with the error
    // code.
    if (!encoded && picture.error_code == VP8_ENC_ERROR_USER_ABORT) {
        return false;
    }
    if (!encoded) {
        throw EQmError("ErrorWebPEncoding", "WebP: the encoder failed (error %1)",
                       {std::to_string(static_cast<int>(picture.error_code))});
    }
    return true;
}

/// The muxer could not combine the image with its metadata.
EQmError NotPutTogether() {
    return EQmError("ErrorWebPAssembly", "WebP: the file could not be put together", {});
}

void WriteAll(TQmStream& stream, const std::uint8_t* data, std::size_t size) {
    // Any count other than the full size throws, so a short write is not taken for success.
    if (stream.Write(data, static_cast<std::int64_t>(size)) != static_cast<std::int64_t>(size)) {
        throw EQmError("ErrorWebPIncomplete", "WebP: the file could not be written completely", {});
    }
}

/// Adds a metadata chunk; the muxer copies the bytes.
void SetChunk(WebPMux& mux, const char* fourcc, const std::vector<std::uint8_t>& bytes) {
    const WebPData data{bytes.data(), bytes.size()};
    if (WebPMuxSetChunk(&mux, fourcc, &data, 1) != WEBP_MUX_OK) {
        throw EQmError("ErrorWebPChunk", "WebP: the %1 chunk could not be added", {fourcc});
    }
}

}  // namespace

void WriteWebPStream(TQmStream& stream, const TQmBitmap& bitmap, const TQmIOParams& params) {
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    // Sizes outside 1..WebPMaxDimension are refused before any pixel is copied.
    if (width < 1 || height < 1 || width > WebPMaxDimension || height > WebPMaxDimension) {
        throw EQmError(
            "ErrorWebPTooLarge",
            "WebP: %1 x %2 pixels is over the format's limit of %3 on each side",
            {std::to_string(width), std::to_string(height), std::to_string(WebPMaxDimension)});
    }
    const bool withAlpha = bitmap.HasAlphaChannel();
    TEncoding encoding;
    // The interleaved buffer is a temporary that lives until Encode returns, long enough for the
    // import to read it.
    if (!Encode(InterleavedPixels(bitmap, withAlpha), width, height, withAlpha, params,
                encoding)) {
        return;  // cancelled: the dispatcher fails the save
    }

    const std::vector<std::uint8_t>& profile = params.InputICCProfile.Raw();
    const std::vector<std::uint8_t> exif =
        params.EXIF_HasEXIFData ? WriteExifBlock(params, true) : std::vector<std::uint8_t>{};
    // Without profile or Exif, the encoder's own output is already a complete file, so the muxer
    // is skipped.
    if (profile.empty() && exif.empty()) {
        WriteAll(stream, encoding.Data(), encoding.Size());
        return;
    }
    const std::unique_ptr<WebPMux, TMuxDelete> mux(WebPMuxNew());
    const WebPData image{encoding.Data(), encoding.Size()};
    // The image is copied into the muxer (copy flag 1), so the muxer never points into the
    // encoder's memory.
    if (!mux || WebPMuxSetImage(mux.get(), &image, 1) != WEBP_MUX_OK) {
        throw NotPutTogether();
    }
    if (!profile.empty()) {
        SetChunk(*mux, "ICCP", profile);
    }
    if (!exif.empty()) {
        SetChunk(*mux, "EXIF", exif);
    }
    // TAssembled frees the assembled bytes once they are written or when a throw leaves the
    // function.
    TAssembled assembled;
    if (WebPMuxAssemble(mux.get(), assembled.Get()) != WEBP_MUX_OK) {
        throw NotPutTogether();
    }
    WriteAll(stream, assembled.Get()->bytes, assembled.Get()->size);
}

}  // namespace quillmere
