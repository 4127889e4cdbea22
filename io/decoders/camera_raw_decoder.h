#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "io/decoders/decoded_image.h"

namespace quillmere {

/// What the camera recorded about the shot.
struct TQmCameraShot {
    std::string Make;
    std::string Model;
    std::string Software;
    std::string Artist;
    std::string LensMake;
    std::string LensModel;
    std::string LensSerial;
    double MaxAperture = 0;
    double Aperture = 0;
    double FocalLength = 0;
    std::int32_t FocalLength35mm = 0;
    std::int32_t MeteringMode = 0;
    std::int32_t ExposureMode = 0;
    std::int32_t ExposureProgram = 0;
    /// Seconds since 1970-01-01; 0 when unknown.
    std::time_t Timestamp = 0;
    double ExposureTime = 0;
    double IsoSpeed = 0;
};

struct TQmCameraRawOptions {
    /// Deliver the embedded preview instead of a full decode when it is at least this big.
    bool GetEmbeddedJpeg = false;
    std::int32_t EmbeddedMinWidth = 800;
    std::int32_t EmbeddedMinHeight = 800;
};

struct TQmCameraRawResult {
    /// Maker, model and variant joined by single spaces.
    std::string Camera;
    TQmCameraShot Shot;
    /// The embedded JPEG preview when that was delivered instead of pixels; `out` is then
    /// untouched and the caller decodes these bytes.
    std::vector<std::uint8_t> JpegPreview;
};

/// Whether LibRaw recognises the data as a camera raw file.
bool IsCameraRaw(const std::uint8_t* data, std::size_t size);

/// Decodes a camera raw file through LibRaw into `out` (qm24RGB, turned as the camera recorded
/// it, white-balanced as shot), or delivers its embedded preview as the options say. False for
/// data LibRaw cannot decode.
bool DecodeCameraRaw(const std::uint8_t* data, std::size_t size, const TQmCameraRawOptions& options,
                     const TQmDecodeProgress& progress, TQmBitmap& out, TQmDecodedImageInfo& info,
                     TQmCameraRawResult& result);

}  // namespace quillmere
