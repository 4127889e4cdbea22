/*
 * Recognises and decodes camera raw files held in memory through LibRaw. DecodeCameraRaw opens the
 * buffer once and fills the camera name, shot data and decoded-image info from the metadata. It
 * then either returns the embedded JPEG preview or runs LibRaw's unpack and processing into an
 * 8-bit RGB image, which StoreDecodedRows copies into the bitmap. The caller's progress function
 * is reached through LibRaw's progress handler and can cancel between its steps.
 */
#include "io/decoders/camera_raw_decoder.h"

#include <libraw/libraw.h>

#include <cmath>
#include <memory>

namespace quillmere {

namespace {

/// LibRaw's processor is large and keeps buffers between the calls of one decode.
std::unique_ptr<LibRaw> OpenRaw(const std::uint8_t* data, std::size_t size) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    // LibRaw's buffer interface takes a non-const pointer but only reads through it.
    if (size == 0 || raw->open_buffer(const_cast<std::uint8_t*>(data), size) != LIBRAW_SUCCESS) {
        // An empty buffer is refused before LibRaw sees it, and any open failure gives nullptr,
        // which IsCameraRaw reads as not a raw file.
        return nullptr;
    }
    return raw;
}

struct TProcessedImageDelete {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};
using TProcessedImage = std::unique_ptr<libraw_processed_image_t, TProcessedImageDelete>;

// Joins the non-null, non-empty parts with single spaces; for example {"A", "", "B"} gives "A B".
std::string JoinNonEmpty(std::initializer_list<const char*> parts) {
    std::string joined;
    for (const char* part : parts) {
        if (part != nullptr && *part != '\0') {
            joined += (joined.empty() ? "" : " ") + std::string(part);
        }
    }
    return joined;
}

TQmCameraShot ShotOf(const libraw_data_t& d) {
    TQmCameraShot shot;
    shot.Make = d.idata.make;
    shot.Model = d.idata.model;
    shot.Software = d.idata.software;
    shot.Artist = d.other.artist;
    shot.LensMake = d.lens.LensMake;
    shot.LensModel = d.lens.Lens;
    shot.LensSerial = d.lens.LensSerial;
    shot.MaxAperture = d.lens.EXIF_MaxAp;
    shot.Aperture = d.other.aperture;
    shot.FocalLength = d.other.focal_len;
    shot.FocalLength35mm = d.lens.FocalLengthIn35mmFormat;
    shot.MeteringMode = d.shootinginfo.MeteringMode;
    shot.ExposureMode = d.shootinginfo.ExposureMode;
    shot.ExposureProgram = d.shootinginfo.ExposureProgram;
    shot.Timestamp = d.other.timestamp;
    shot.ExposureTime = d.other.shutter;
    shot.IsoSpeed = d.other.iso_speed;
    return shot;
}

void Describe(const LibRaw& raw, std::int32_t width, std::int32_t height,
              TQmDecodedImageInfo& info) {
    info = TQmDecodedImageInfo{};
    info.Decoder = TQmDecoderIdentity::CameraRaw;
    info.Name = "Camera Raw Decoder";
    info.Author = "LibRaw";
    info.Version = LibRaw::version();
    // At least 1, even when LibRaw reports no raw images.
    info.FrameCount = std::max(1u, raw.imgdata.idata.raw_count);
    info.FrameWidth = width;
    info.FrameHeight = height;
}

/// The preview counts only when it is a JPEG of at least the asked size.
bool TakePreview(LibRaw& raw, const TQmCameraRawOptions& options, TQmCameraRawResult& result) {
    if (raw.unpack_thumb() != LIBRAW_SUCCESS) {
        return false;
    }
    const libraw_thumbnail_t& thumb = raw.imgdata.thumbnail;
    if (thumb.tformat != LIBRAW_THUMBNAIL_JPEG || thumb.twidth < options.EmbeddedMinWidth ||
        thumb.theight < options.EmbeddedMinHeight) {
        return false;
    }
    int error = 0;
    const std::unique_ptr<libraw_processed_image_t, TProcessedImageDelete> image(
        raw.dcraw_make_mem_thumb(&error));
    if (!image || image->type != LIBRAW_IMAGE_JPEG) {
        return false;
    }
    // The bytes are copied out because the image is released when this function returns.
    result.JpegPreview.assign(image->data, image->data + image->data_size);
    return true;
}

}  // namespace

bool IsCameraRaw(const std::uint8_t* data, std::size_t size) {
    return OpenRaw(data, size) != nullptr;
}

bool DecodeCameraRaw(const std::uint8_t* data, std::size_t size, const TQmCameraRawOptions& options,
                     const TQmDecodeProgress& progress, TQmBitmap& out, TQmDecodedImageInfo& info,
                     TQmCameraRawResult& result) {
    const std::unique_ptr<LibRaw> raw = OpenRaw(data, size);
    if (!raw) {
        return false;
    }
    const libraw_data_t& d = raw->imgdata;
    result = TQmCameraRawResult{};
    result.Camera = JoinNonEmpty({d.idata.make, d.idata.model, d.color.model2});
    result.Shot = ShotOf(d);
    // Uses iwidth and iheight when LibRaw set them and the plain sizes otherwise; on the
    // full-decode path the processed image's size replaces them later.
    Describe(*raw, d.sizes.iwidth != 0 ? d.sizes.iwidth : d.sizes.width,
             d.sizes.iheight != 0 ? d.sizes.iheight : d.sizes.height, info);
    // A taken preview ends the decode with true and leaves out unfilled. A preview that is
    // missing, not JPEG or too small falls through to the full decode.
    if (options.GetEmbeddedJpeg && TakePreview(*raw, options, result)) {
        return true;
    }
    raw->imgdata.params.output_bps = 8;
    raw->imgdata.params.use_camera_wb = 1;
    // The library asks between the steps of unpacking and processing; a non-zero answer
    // cancels it.
    raw->set_progress_handler(
        [](void* handler, LibRaw_progress, int, int) {
            const auto& ask = *static_cast<const TQmDecodeProgress*>(handler);
            // The handler pointer is the caller's progress function. It is asked with 0 because
            // LibRaw's stages give no row percentage, and it returns 1 to cancel only when a
            // function is set and answers false.
            return ask && !ask(0) ? 1 : 0;
        },
        const_cast<TQmDecodeProgress*>(&progress));
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) {
        return false;
    }
    int error = 0;
    const TProcessedImage image(raw->dcraw_make_mem_image(&error));
    // Only an 8-bit, three-colour bitmap matches the packed RGB layout handed to StoreDecodedRows
    // below.
    if (!image || image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || image->colors != 3) {
        return false;
    }
    info.FrameWidth = image->width;
    info.FrameHeight = image->height;
    // Rows are packed, so the stride is width times 3, computed in 64 bits; alpha is never
    // requested for raw output.
    return StoreDecodedRows(image->data, std::int64_t{image->width} * 3, image->width,
                            image->height, TQmSourceLayout::RGB, false, progress, out);
}

}  // namespace quillmere
