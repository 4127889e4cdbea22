/*
 * Converts an image's colours in place from an embedded ICC profile to sRGB with lcms2.
 * ConvertToSRGB picks an lcms2 pixel layout from the image's format. TransformToSRGB builds a
 * transform for that layout from the profile bytes. ConvertRows or ConvertPalette then applies it
 * to the pixel rows or the palette entries. The profiles and the transform are freed by unique_ptr
 * deleters when they go out of scope, on every return path.
 */
#include "image/profile_conversion.h"

#include <lcms2.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace quillmere {

namespace {

// Lets unique_ptr close the lcms2 handles, so each early return in TransformToSRGB frees whatever
// was already opened.
struct TProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TTransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TProfile = std::unique_ptr<void, TProfileDeleter>;
using TTransform = std::unique_ptr<void, TTransformDeleter>;

/// The transform from the profile to sRGB for pixels of `format` (an lcms2 pixel type), or null.
TTransform TransformToSRGB(const TQmICC& profile, cmsUInt32Number format) {
    const std::vector<std::uint8_t>& raw = profile.Raw();
    if (raw.empty()) {
        return nullptr;
    }
    const TProfile source(
        cmsOpenProfileFromMem(raw.data(), static_cast<cmsUInt32Number>(raw.size())));
    // Only RGB input profiles are accepted, because the transform uses the same RGB layout on both
    // sides.
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) {
        return nullptr;
    }
    const TProfile srgb(cmsCreate_sRGBProfile());
    if (!srgb) {
        return nullptr;
    }
    // Input and output share one layout, which is what lets the conversion write over its own
    // input; flags 0 leaves lcms2's defaults.
    return TTransform(
        cmsCreateTransform(source.get(), format, srgb.get(), format, INTENT_PERCEPTUAL, 0));
}

// Each row is converted in place, Width() pixels per call, with the row serving as both source and
// destination buffer.
void ConvertRows(const TQmBitmap& image, const TTransform& transform) {
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        std::uint8_t* row = image.RowPointer(y);
        cmsDoTransform(transform.get(), row, row, static_cast<cmsUInt32Number>(image.Width()));
    }
}

bool ConvertPalette(TQmBitmap& image, const TTransform& transform) {
    std::vector<TRGB>& palette = image.PaletteBuffer();
    cmsDoTransform(transform.get(), palette.data(), palette.data(),
                   static_cast<cmsUInt32Number>(palette.size()));
    return true;
}

}  // namespace

bool ConvertToSRGB(TQmBitmap& image, const TQmICC& profile) {
    switch (image.PixelFormat()) {
        case qm24RGB:
        case qm48RGB: {
            // qm24RGB rows are read as 8-bit B, G, R and qm48RGB rows as 16-bit R, G, B.
            const cmsUInt32Number format =
                image.PixelFormat() == qm24RGB ? TYPE_BGR_8 : TYPE_RGB_16;
            const TTransform transform = TransformToSRGB(profile, format);
            if (!transform) {
                return false;
            }
            ConvertRows(image, transform);
            return true;
        }
        case qm8p: {
            // Palette entries are converted as 8-bit B, G, R triples, like qm24RGB pixels.
            const TTransform transform = TransformToSRGB(profile, TYPE_BGR_8);
            return transform && ConvertPalette(image, transform);
        }
        default:
            return false;
    }
}

}  // namespace quillmere
