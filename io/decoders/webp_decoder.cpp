#include "io/decoders/webp_decoder.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <string>

#include "io/limits.h"

namespace quillmere {

namespace {

struct TWebPFree {
    void operator()(std::uint8_t* pixels) const { WebPFree(pixels); }
};
struct TAnimDecoderDelete {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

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
bool DecodeAnimationFrame(const std::uint8_t* data, std::size_t size,
                          const WebPBitstreamFeatures& features, std::int32_t frameIndex,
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
        if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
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
        return DecodeAnimationFrame(data, size, features, frameIndex, progress, out, info);
    }
    if (frameIndex != 0) {
        return false;
    }
    int width = 0;
    int height = 0;
    const bool alpha = features.has_alpha != 0;
    const std::unique_ptr<std::uint8_t, TWebPFree> pixels(
        alpha ? WebPDecodeBGRA(data, size, &width, &height)
              : WebPDecodeBGR(data, size, &width, &height));
    if (!pixels) {
        return false;
    }
    Describe(info, 1, width, height);
    return StoreDecodedRows(pixels.get(), std::int64_t{width} * (alpha ? 4 : 3), width, height,
                            alpha ? TQmSourceLayout::BGRA : TQmSourceLayout::BGR, alpha, progress,
                            out);
}

}  // namespace quillmere
