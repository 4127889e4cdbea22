/*
 * Reads HEIF and AVIF files from memory through libheif and hands one top-level image to
 * StoreDecodedRows. DecodeHeif checks the file type, reads the context without copying the buffer,
 * and picks the image by index among the top-level IDs. It rejects declared sizes too large for
 * the file size, then decodes to interleaved RGB or RGBA. Every libheif object is held by
 * THeifPtr, so each early return releases what was made.
 */
#include "io/decoders/heif_decoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "io/limits.h"

namespace quillmere {

namespace {

// One deleter with an overload per libheif type, so THeifPtr picks the matching free or release
// call from its pointer type.
struct THeifDelete {
    void operator()(heif_context* context) const { heif_context_free(context); }
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
    void operator()(heif_image* image) const { heif_image_release(image); }
};
template <typename T>
using THeifPtr = std::unique_ptr<T, THeifDelete>;

bool Ok(const heif_error& error) {
    return error.code == heif_error_Ok;
}

}  // namespace

bool IsHeif(const std::uint8_t* data, std::size_t size) {
    // libheif takes the length as int, so longer buffers are passed as INT_MAX bytes; fewer than
    // 12 bytes are refused before the check.
    return size >= 12 &&
           heif_check_filetype(data, static_cast<int>(std::min<std::size_t>(size, INT_MAX))) ==
               heif_filetype_yes_supported;
}

bool DecodeHeif(const std::uint8_t* data, std::size_t size, std::int32_t imageIndex,
                const TQmDecodeProgress& progress, TQmBitmap& out, TQmDecodedImageInfo& info) {
    const THeifPtr<heif_context> context(heif_context_alloc());
    if (!context || !IsHeif(data, size) ||
        !Ok(heif_context_read_from_memory_without_copy(context.get(), data, size, nullptr))) {
        return false;
    }
    const int count = heif_context_get_number_of_top_level_images(context.get());
    // A negative or too-large index fails before the ID list is read.
    if (imageIndex < 0 || imageIndex >= count) {
        return false;
    }
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_context_get_list_of_top_level_image_IDs(context.get(), ids.data(), count);
    heif_image_handle* rawHandle = nullptr;
    if (!Ok(heif_context_get_image_handle(context.get(), ids[static_cast<std::size_t>(imageIndex)],
                                          &rawHandle))) {
        return false;
    }
    const THeifPtr<heif_image_handle> handle(rawHandle);
    // A grid of tiles declares its whole size in a few bytes, and the decoder allocates it whole.
    if (auto tooLarge = DeclaredSizeProblem(
            heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()),
            static_cast<std::int64_t>(size), limits::HeifPixelsPerByte)) {
        // Only the failure is set here; info is reset and filled only after a successful decode,
        // so this failure reaches the caller.
        info.Failure = std::move(*tooLarge);
        return false;
    }
    // The alpha flag chooses both the decoded chroma and whether StoreDecodedRows fills the alpha
    // channel.
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    heif_image* rawImage = nullptr;
    // The decoder applies the file's rotation, mirroring and crop by default.
    if (!Ok(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              nullptr))) {
        return false;
    }
    const THeifPtr<heif_image> image(rawImage);
    int stride = 0;
    const std::uint8_t* pixels =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (pixels == nullptr || width <= 0 || height <= 0) {
        return false;
    }
    info = TQmDecodedImageInfo{};
    info.Decoder = TQmDecoderIdentity::Heif;
    info.Name = "HEIF Decoder";
    info.Author = "libheif";
    info.Version = heif_get_version();
    info.FrameCount = count;
    // The frame size comes from the handle, while the copy uses the decoded plane's own width,
    // height and stride.
    info.FrameWidth = heif_image_handle_get_width(handle.get());
    info.FrameHeight = heif_image_handle_get_height(handle.get());
    return StoreDecodedRows(pixels, stride, width, height,
                            alpha ? TQmSourceLayout::RGBA : TQmSourceLayout::RGB, alpha, progress,
                            out);
}

}  // namespace quillmere
