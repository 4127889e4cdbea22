#include "engine/output_options.h"

#include "image/profile_conversion.h"
#include "io/format_registry.h"
#include "io/io_params.h"

namespace quillmere {

namespace {

/// Forgets what the file said about itself (EXIF, IPTC, XMP, comments and texts), keeping what
/// the picture needs to look the same: resolution, the colour profile, an animation's looping.
void StripMetadata(TQmIOParams& params) {
    const TQmICC profile = params.InputICCProfile;
    const std::int32_t loops = params.GIF_LoopCount;
    const std::int32_t dpiX = params.DpiX();
    const std::int32_t dpiY = params.DpiY();
    params.ResetInfo();
    params.TIFF_PhotoshopImageResources.clear();
    params.InputICCProfile = profile;
    params.GIF_LoopCount = loops;
    params.SetDpiX(dpiX);
    params.SetDpiY(dpiY);
}

}  // namespace

void ApplyOutputOptions(TQmBitmap& image, const TDestinationSettings& destination) {
    TQmIOParams* params = image.Params();
    if (params == nullptr) {
        return;
    }
    const TFormatRecord* format = FormatRecordOf(image.FileType());
    if (format != nullptr && format->TakeOptions != nullptr) {
        format->TakeOptions(destination, *params);
    }
    if (destination.StripMetadata) {
        StripMetadata(*params);
    }
    if (destination.StripICC) {
        // Numbers without a profile are read as sRGB, so they are made sRGB before the profile
        // goes.
        ConvertToSRGB(image, params->InputICCProfile);
        params->InputICCProfile.Clear();
        image.ColorProfile().Clear();
    }
}

bool MissesRequestedCoding(const TQmBitmap& image, const TDestinationSettings& destination) {
    const TFormatRecord* format = FormatRecordOf(image.FileType());
    return format != nullptr && format->MissesRequestedCoding != nullptr &&
           format->MissesRequestedCoding(image, destination);
}

TQmDitherMethod MonoDitherMethod(const TDestinationSettings& destination) {
    switch (destination.MonoDither) {
        case 1:
            return qmOrdered;
        case 2:
            return qmDithering;
        default:
            return qmThreshold;
    }
}

}  // namespace quillmere
