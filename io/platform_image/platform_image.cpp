/*
 * Decodes WebP, HEIF and camera raw data with the platform decoders and records what was decoded
 * in the I/O parameters. ReadPlatformImage loads the rest of the stream into memory, and Decode
 * picks the decoder by the data's signature: WebP first, then HEIF, otherwise camera raw. When
 * decoding succeeds, the decoder's info fills in the sizes, the file type, the codec info and the
 * resolution. A camera raw decode can deliver the camera's embedded JPEG preview through the JPEG
 * reader instead, and it copies the shot data into EXIF fields.
 */
#include "io/platform_image/platform_image.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "image/global_settings.h"
#include "io/decoders/camera_raw_decoder.h"
#include "io/decoders/heif_decoder.h"
#include "io/decoders/webp_decoder.h"
#include "io/file_types.h"
#include "io/jpeg/jpeg.h"

namespace quillmere {

namespace {

// The callback holds the progress record by reference, so it must not be called after that record
// is gone; it returns false to ask the decoder to stop once the record is aborting.
TQmDecodeProgress DecodeProgress(const TProgressRec& progress) {
    return [&progress](int percent) {
        if (progress.fOnProgress) {
            progress.fOnProgress(percent);
        }
        return !progress.IsAborting();
    };
}

// Keeps at most `length` bytes; shorter texts come back whole.
std::string Limited(const std::string& text, std::size_t length) {
    return text.substr(0, length);
}

// Uses the EXIF layout in local time: 19 characters plus the terminator fill the 20-byte buffer. A
// timestamp of 0 means no date and gives an empty string, as does a failed conversion.
std::string ExifDateTime(std::time_t timestamp) {
    std::tm local{};
    char text[20] = {};
    if (timestamp == 0 || localtime_r(&timestamp, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local) == 0) {
        return {};
    }
    return text;
}

/// The shot data a camera raw file records, in the EXIF fields that JPEG files carry them in.
void StoreShot(const TQmCameraShot& shot, TQmIOParams& params) {
    params.EXIF_HasEXIFData = true;
    params.EXIF_Make = Limited(shot.Make, 64);
    params.EXIF_Model = Limited(shot.Model, 64);
    params.EXIF_Software = Limited(shot.Software, 64);
    params.EXIF_Artist = Limited(shot.Artist, 64);
    params.EXIF_LensMake = Limited(shot.LensMake, 128);
    params.EXIF_LensModel = Limited(shot.LensModel, 128);
    params.EXIF_LensSerialNumber = Limited(shot.LensSerial, 128);
    // LibRaw gives f-numbers; EXIF keeps apertures as APEX values.
    if (shot.MaxAperture > 0) {
        // APEX aperture value is 2·log2(N): f/4 gives 4, f/2.8 gives about 2.97; f-numbers of zero
        // or below are skipped, since log2 has no finite value there.
        params.EXIF_MaxApertureValue = 2 * std::log2(shot.MaxAperture);
    }
    if (shot.Aperture > 0) {
        params.EXIF_FNumber = shot.Aperture;
        params.EXIF_ApertureValue = 2 * std::log2(shot.Aperture);
    }
    params.EXIF_FocalLength = shot.FocalLength;
    params.EXIF_FocalLengthIn35mmFilm = shot.FocalLength35mm;
    params.EXIF_MeteringMode = shot.MeteringMode;
    params.EXIF_ExposureMode = shot.ExposureMode;
    params.EXIF_ExposureProgram = shot.ExposureProgram;
    // The one capture time fills all three EXIF date fields, or leaves all three empty.
    params.EXIF_DateTime = ExifDateTime(shot.Timestamp);
    params.EXIF_DateTimeOriginal = params.EXIF_DateTime;
    params.EXIF_DateTimeDigitized = params.EXIF_DateTime;
    if (shot.ExposureTime != 0) {
        params.EXIF_ExposureTime = shot.ExposureTime;
        // APEX shutter speed value is log2(1/t): 1/250 s gives about 7.97; a zero exposure is
        // skipped to avoid dividing by zero.
        params.EXIF_ShutterSpeedValue = std::log2(1.0 / shot.ExposureTime);
    }
    // The ISO speed is rounded to the nearest integer and stored as a one-entry list.
    params.EXIF_ISOSpeedRatings = {static_cast<std::int32_t>(std::nearbyint(shot.IsoSpeed))};
}

bool DecodeCameraRawImage(const std::vector<std::uint8_t>& data, TQmBitmap& bitmap,
                          TQmIOParams& params, const TProgressRec& progress,
                          TQmDecodedImageInfo& info) {
    TQmCameraRawOptions options;
    options.GetEmbeddedJpeg = params.RAW_GetEmbeddedJpeg;
    options.EmbeddedMinWidth = params.RAW_EmbeddedJpegMinWidth;
    options.EmbeddedMinHeight = params.RAW_EmbeddedJpegMinHeight;
    TQmCameraRawResult result;
    // Camera raw data is treated as a single image, so any ImageIndex other than 0 fails before
    // decoding starts.
    if (params.ImageIndex != 0 ||
        !DecodeCameraRaw(data.data(), data.size(), options, DecodeProgress(progress), bitmap, info,
                         result)) {
        return false;
    }
    // A preview comes back only when the options asked for the embedded JPEG; the JPEG reader
    // decodes it into the bitmap, and its throwaway parameters keep the caller's parameters free
    // of JPEG fields.
    if (!result.JpegPreview.empty()) {
        // The preview is an ordinary JPEG stream; the JPEG reader's parameters describe it.
        TQmMemoryStream preview(std::move(result.JpegPreview));
        TQmIOParams previewParams;
        ReadJPEGStream(preview, bitmap, previewParams, progress);
        // ReadJPEGStream reports failure only through the progress record, so this check is the
        // only way to see it.
        if (progress.IsAborting()) {
            return false;
        }
    }
    params.RAW_Camera = result.Camera;
    StoreShot(result.Shot, params);
    return true;
}

bool Decode(const std::vector<std::uint8_t>& data, TQmBitmap& bitmap, TQmIOParams& params,
            const TProgressRec& progress, TQmDecodedImageInfo& info) {
    // Data matching neither signature goes to the camera raw decoder, which is where unrecognised
    // data fails.
    if (IsWebP(data.data(), data.size())) {
        return DecodeWebP(data.data(), data.size(), params.ImageIndex, DecodeProgress(progress),
                          bitmap, info);
    }
    if (IsHeif(data.data(), data.size())) {
        return DecodeHeif(data.data(), data.size(), params.ImageIndex, DecodeProgress(progress),
                          bitmap, info);
    }
    return DecodeCameraRawImage(data, bitmap, params, progress, info);
}

}  // namespace

std::int32_t FileTypeOfDecoder(TQmDecoderIdentity decoder) {
    switch (decoder) {
        case TQmDecoderIdentity::WebP:
            return qmftWEBP;
        case TQmDecoderIdentity::CameraRaw:
            return qmftRAW;
        case TQmDecoderIdentity::Heif:
            return qmftHEIF;
        // None, and any value outside the listed ones, ends up as qmftNone.
        case TQmDecoderIdentity::None:
            break;
    }
    return qmftNone;
}

std::int32_t DetectPlatformImage(TQmStream& stream, bool cameraRaw) {
    const std::int64_t start = stream.Position();
    // Sniffing always starts from the stream's beginning, whatever the current position; the
    // position is put back afterwards.
    stream.Seek(0);
    std::int32_t type = qmftNone;
    if (cameraRaw) {
        const std::vector<std::uint8_t> data = stream.ReadRest();
        type = IsCameraRaw(data.data(), data.size()) ? qmftRAW : qmftNone;
    } else {
        // Camera raw detection needs the whole rest of the stream; the other signatures need only
        // the first 64 bytes, and `got` limits the checks to what a short stream delivered.
        std::uint8_t head[64] = {};
        const auto got = static_cast<std::size_t>(stream.Read(head, sizeof head));
        type = IsWebP(head, got) ? qmftWEBP : IsHeif(head, got) ? qmftHEIF : qmftNone;
    }
    stream.Seek(start);
    return type;
}

void ReadPlatformImage(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                       const TProgressRec& progress) {
    const std::vector<std::uint8_t> data = stream.ReadRest();
    TQmDecodedImageInfo info;
    if (!Decode(data, bitmap, params, progress, info)) {
        // If the record is already aborting, through a cancel or an earlier Fail call, it is left
        // alone; otherwise the decoder's reason is reported when it gave one, and a plain abort
        // when it did not.
        if (progress.IsAborting()) {
            return;  // cancelled, or failed with a reason given
        }
        if (info.Failure) {
            progress.Fail(std::move(info.Failure));
        } else {
            progress.Abort();
        }
        return;
    }
    params.ImageCount = info.FrameCount;
    params.WIC_CodecInfo = TQmWicCodecInfo{info.Name, info.Author, info.Version};
    params.FileType = FileTypeOfDecoder(info.Decoder);
    // Each decoder's result is recorded as 8 bits per sample, with one sample per bitmap channel.
    params.BitsPerSample = 8;
    params.SamplesPerPixel = bitmap.ChannelCount();
    // The frame size can differ from the bitmap's size, for example when an embedded preview was
    // delivered in place of the raw image.
    params.OriginalWidth = info.FrameWidth;
    params.OriginalHeight = info.FrameHeight;
    params.Width = bitmap.Width();
    params.Height = bitmap.Height();
    // The resolution is cut toward zero to whole dots per inch.
    params.SetDpiX(static_cast<std::int32_t>(info.DpiX));
    params.SetDpiY(static_cast<std::int32_t>(info.DpiY));
}

}  // namespace quillmere
