#include "io/decoders/webp_decoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "io/limits.h"

namespace quillmere {

namespace {

struct TAnimDecoderDelete {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
struct TIDecoderDelete {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

/// Coded bytes handed to the decoder at a time: small enough that the progress handler is asked
/// many times during a large image, large enough that asking costs nothing.
constexpr std::size_t SliceBytes = 256 * 1024;

std::string LibraryVersion() {
    const int v = WebPGetDecoderVersion();
    return std::to_string((v >> 16) & 0xFF) + "." + std::to_string((v >> 8) & 0xFF) + "." +
           std::to_string(v & 0xFF);
}

void Describe(TQmDecodedImageInfo& info, std::int32_t frames, std::int32_t width,
              std::int32_t height) {
    info = TQmDecodedImageInfo{};
    info.Decoder = TQmDecoderIdentity::WebP;
    info.Name = "WebP Decoder";
    info.Author = "libwebp";
    info.Version = LibraryVersion();
    info.FrameCount = frames;
    info.FrameWidth = width;
    info.FrameHeight = height;
}

/// Animations are composited by the demuxer so that a frame looks as it is shown.
bool DecodeAnimationFrame(const std::uint8_t* data, std::size_t size, std::int32_t frameIndex,
                          const TQmDecodeProgress& progress, TQmBitmap& out,
                          TQmDecodedImageInfo& info) {
    const WebPData webpData{data, size};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) {
        return false;
    }
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const std::unique_ptr<WebPAnimDecoder, TAnimDecoderDelete> decoder(
        WebPAnimDecoderNew(&webpData, &options));
    WebPAnimInfo animInfo;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &animInfo) ||
        frameIndex >= static_cast<std::int32_t>(animInfo.frame_count)) {
        return false;
    }
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    for (std::int32_t i = 0; i <= frameIndex; ++i) {
        if ((progress && !progress(0)) ||
            !WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
            return false;
        }
    }
    const auto width = static_cast<std::int32_t>(animInfo.canvas_width);
    const auto height = static_cast<std::int32_t>(animInfo.canvas_height);
    Describe(info, static_cast<std::int32_t>(animInfo.frame_count), width, height);
    return StoreDecodedRows(canvas, std::int64_t{width} * 4, width, height, TQmSourceLayout::BGRA,
                            true, progress, out);
}

}  // namespace

bool IsWebP(const std::uint8_t* data, std::size_t size) {
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

bool DecodeWebP(const std::uint8_t* data, std::size_t size, std::int32_t frameIndex,
                const TQmDecodeProgress& progress, TQmBitmap& out, TQmDecodedImageInfo& info) {
    WebPBitstreamFeatures features;
    if (!IsWebP(data, size) || frameIndex < 0 ||
        WebPGetFeatures(data, size, &features) != VP8_STATUS_OK) {
        return false;
    }
    // The canvas of an animation is declared freely in its header and allocated whole by the
    // demuxer, so a tiny file could otherwise ask for gigabytes.
    if (auto tooLarge =
            DeclaredSizeProblem(features.width, features.height, static_cast<std::int64_t>(size),
                                limits::WebPPixelsPerByte)) {
        info.Failure = std::move(*tooLarge);
        return false;
    }
    if (features.has_animation) {
        return DecodeAnimationFrame(data, size, frameIndex, progress, out, info);
    }
    if (frameIndex != 0) {
        return false;
    }
    const bool alpha = features.has_alpha != 0;
    // The still image is decoded slice by slice of its data, so that a cancel request stops a
    // large image early; the pixels are the same as those of a decode in one call.
    const std::unique_ptr<WebPIDecoder, TIDecoderDelete> decoder(
        WebPINewRGB(alpha ? MODE_BGRA : MODE_BGR, nullptr, 0, 0));
    if (!decoder) {
        return false;
    }
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    for (std::size_t done = 0; done < size && status == VP8_STATUS_SUSPENDED;) {
        if (progress && !progress(0)) {
            return false;
        }
        const std::size_t slice = std::min(SliceBytes, size - done);
        // The decoder is told the data seen so far, which stays where it is.
        status = WebPIUpdate(decoder.get(), data, done + slice);
        done += slice;
    }
    int lastRow = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint8_t* pixels =
        status == VP8_STATUS_OK
            ? WebPIDecGetRGB(decoder.get(), &lastRow, &width, &height, &stride)
            : nullptr;
    if (pixels == nullptr || lastRow != height) {
        return false;
    }
    Describe(info, 1, width, height);
    return StoreDecodedRows(pixels, stride, width, height,
                            alpha ? TQmSourceLayout::BGRA : TQmSourceLayout::BGR, alpha, progress,
                            out);
}

}  // namespace quillmere
