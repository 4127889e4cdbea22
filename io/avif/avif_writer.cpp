/*
 * Encodes a bitmap to AVIF through libheif. The pixels are copied into an interleaved 8-bit RGB or
 * RGBA libheif image, the ICC profile is attached, an AV1 encoder is set up from the IO
 * parameters, and the image is encoded into a context. The EXIF block is then attached to the
 * encoded handle, and the context is written to the stream through a callback. Each libheif object
 * is held by a unique_ptr whose deleter calls the matching free or release function, so a throw at
 * any step frees what was already made.
 */
#include "io/avif/avif_writer.h"

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "io/exif.h"
#include "lang/message_text.h"
#include "platform/error.h"

namespace quillmere {

namespace {

// Deleters for the unique_ptr aliases below; each one hands its object back to libheif's own free
// or release function.
struct TContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct TEncoderRelease {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct TImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct THandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
using TContext = std::unique_ptr<heif_context, TContextFree>;
using TEncoder = std::unique_ptr<heif_encoder, TEncoderRelease>;
using TImage = std::unique_ptr<heif_image, TImageRelease>;
using THandle = std::unique_ptr<heif_image_handle, THandleRelease>;

/// Raises the failure of a step: `step`'s text with the library's message (or, where it gives
/// none, its error code) for "%1".
void Check(const heif_error& error, const TQmNamedText& step) {
    // Only heif_error_Ok passes. Otherwise the library's message, or the numeric code when the
    // message is null, becomes the single argument filling "%1".
    if (error.code != heif_error_Ok) {
        throw EQmError(step.Key, step.English,
                       {error.message != nullptr ? std::string(error.message)
                                                 : std::to_string(static_cast<int>(error.code))});
    }
}

// Shared by both calls that build the image, since either one can fail for the same reason.
constexpr TQmNamedText MakingTheImage{"ErrorAvifMakingImage", "AVIF: making the image failed (%1)"};

/// The pixels in the encoder's order, red, green, blue (and alpha), in a plane of its own.
TImage InterleavedImage(const TQmBitmap& bitmap) {
    // Works on a copy, so converting to qm24RGB leaves the caller's bitmap as it was.
    TQmBitmap colour;
    colour.Assign(bitmap);
    if (!colour.CheckFormat({qm24RGB}, true)) {
        throw EQmError("ErrorAvifNotTrueColour",
                       "AVIF: the image cannot be converted to true colour", {});
    }
    // The alpha channel is taken from the original bitmap, not from the converted copy. Its
    // presence decides between RGBA with four bytes per pixel and RGB with three.
    const TQmBitmap* alpha = bitmap.AlphaChannelOpt();
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    heif_image* created = nullptr;
    Check(heif_image_create(
              width, height, heif_colorspace_RGB,
              alpha != nullptr ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
              &created),
          MakingTheImage);
    TImage image(created);
    Check(heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8),
          MakingTheImage);
    // libheif chooses the row stride, which can exceed width times channels, so each target row is
    // located by stride rather than by width.
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const std::size_t channels = alpha != nullptr ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* bgr = colour.RowPointer(y);
        const std::uint8_t* opacity = alpha != nullptr ? alpha->RowPointer(y) : nullptr;
        std::uint8_t* target = plane + static_cast<std::ptrdiff_t>(y) * stride;
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            // qm24RGB rows hold blue, green, red, so the first and third bytes swap. Example: a
            // source triple 10, 20, 30 is stored as 30, 20, 10.
            target[channels * x] = bgr[3 * x + 2];
            target[channels * x + 1] = bgr[3 * x + 1];
            target[channels * x + 2] = bgr[3 * x];
            if (opacity != nullptr) {
                target[channels * x + 3] = opacity[x];
            }
        }
    }
    return image;
}

// Gets libheif's AV1 encoder for the context and sets its quality and speed. Only a failure to
// find the encoder or to set the quality raises.
TEncoder AV1Encoder(heif_context& context, const TQmIOParams& params) {
    heif_encoder* found = nullptr;
    Check(heif_context_get_encoder_for_format(&context, heif_compression_AV1, &found),
          {"ErrorAvifNoEncoder", "AVIF: finding an AV1 encoder failed (%1)"});
    TEncoder encoder(found);
    // Clamped again here, so out-of-range params still reach the encoder as 0 to 100.
    Check(heif_encoder_set_lossy_quality(encoder.get(), std::clamp(params.AVIF_Quality, 0, 100)),
          {"ErrorAvifQuality", "AVIF: setting the quality failed (%1)"});
    // Not every AV1 encoder libheif may find knows the speed; the quality is what counts.
    heif_encoder_set_parameter_integer(encoder.get(), "speed", std::clamp(params.AVIF_Speed, 0, 9));
    return encoder;
}

// Passed to libheif as the writer's user data. Incomplete records a short write, and the caller
// reads it after heif_context_write returns.
struct TStreamTarget {
    TQmStream* Stream;
    bool Incomplete = false;
};

// Writes the chunk libheif hands over. A short write sets Incomplete and returns an encoding
// error, so libheif stops writing.
heif_error WriteToStream(heif_context* /*context*/, const void* data, size_t size, void* userdata) {
    TQmStream& stream = *static_cast<TStreamTarget*>(userdata)->Stream;
    const auto wanted = static_cast<std::int64_t>(size);
    if (stream.Write(data, wanted) != wanted) {
        static_cast<TStreamTarget*>(userdata)->Incomplete = true;
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data,
                "the file could not be written completely"};
    }
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

void WriteAVIFStream(TQmStream& stream, const TQmBitmap& bitmap, const TQmIOParams& params) {
    // Rejected before any libheif object is made.
    if (bitmap.Width() < 1 || bitmap.Height() < 1) {
        throw EQmError("ErrorAvifNoPixels", "AVIF: an image without pixels cannot be written", {});
    }
    // Declared first so it is destroyed last, after the handle and the encoder that were made from
    // it.
    const TContext context(heif_context_alloc());
    TImage image = InterleavedImage(bitmap);
    // An empty profile adds nothing. "prof" is libheif's type for an ICC profile.
    const std::vector<std::uint8_t>& profile = params.InputICCProfile.Raw();
    if (!profile.empty()) {
        Check(heif_image_set_raw_color_profile(image.get(), "prof", profile.data(), profile.size()),
              {"ErrorAvifProfile", "AVIF: adding the colour profile failed (%1)"});
    }
    const TEncoder encoder = AV1Encoder(*context, params);
    // EXIF has to be attached to this handle, which exists only after encoding. So the metadata
    // step must come after this call.
    heif_image_handle* encoded = nullptr;
    Check(heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &encoded),
          {"ErrorAvifEncoding", "AVIF: encoding failed (%1)"});
    const THandle handle(encoded);
    if (params.EXIF_HasEXIFData) {
        const std::vector<std::uint8_t> exif = WriteExifBlock(params, true);
        Check(heif_context_add_exif_metadata(context.get(), handle.get(), exif.data(),
                                             static_cast<int>(exif.size())),
              {"ErrorAvifExif", "AVIF: adding the EXIF data failed (%1)"});
    }
    // Writer struct version 1, with WriteToStream as its callback.
    heif_writer writer{1, WriteToStream};
    TStreamTarget target{&stream};
    const heif_error written = heif_context_write(context.get(), &writer, &target);
    // Incomplete is checked before the returned error, so a failure of our own stream raises its
    // own message instead of the library's generic one.
    if (target.Incomplete) {
        // Our own stream failed: the library only passes on what we told it.
        throw EQmError("ErrorAvifIncomplete", "AVIF: the file could not be written completely", {});
    }
    Check(written, {"ErrorAvifWriting", "AVIF: writing failed (%1)"});
}

}  // namespace quillmere
