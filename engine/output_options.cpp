#include "engine/output_options.h"

#include <algorithm>
#include <array>

#include "image/profile_conversion.h"
#include "io/file_types.h"
#include "io/io_params.h"
#include "io/tiff/tiff.h"

namespace quillmere {

namespace {

constexpr std::array<TQmIOTIFFCompression, 8> TIFFCompressions = {
    qmTIFF_UNCOMPRESSED, qmTIFF_UNCOMPRESSED, qmTIFF_LZW,     qmTIFF_DEFLATE,
    qmTIFF_PACKBITS,     qmTIFF_JPEG,         qmTIFF_G3FAX1D, qmTIFF_G4FAX};
constexpr std::array<TQmIOPDFCompression, 5> PDFCompressions = {qmPDF_G4FAX, qmPDF_UNCOMPRESSED,
                                                                qmPDF_LZW, qmPDF_JPEG, qmPDF_G4FAX};
constexpr std::array<TQmIOJPEGCromaSubsampling, 4> Subsamplings = {qmJPEG_HIGH, qmJPEG_NONE,
                                                                   qmJPEG_MEDIUM, qmJPEG_HIGH};

/// Page sizes in points: A4, US Letter, and 0 x 0, which makes the page the image's size.
constexpr std::array<std::array<std::int32_t, 2>, 3> PaperSizes = {
    {{595, 842}, {612, 792}, {0, 0}}};

template <typename T, std::size_t N>
T Choice(const std::array<T, N>& table, std::int32_t index) {
    return table[static_cast<std::size_t>(std::clamp<std::int32_t>(index, 0, N - 1))];
}

void ApplyFormatChoices(TQmIOParams& params, std::int32_t fileType,
                        const TDestinationSettings& destination) {
    const std::int32_t quality = std::clamp(destination.JPEGQuality, 0, 100);
    if (fileType == qmftTIFF && destination.TIFFCompression > 0) {
        params.TIFF_Compression = Choice(TIFFCompressions, destination.TIFFCompression);
        params.TIFF_JPEGQuality = quality;
    }
    if (fileType == qmftPDF) {
        if (destination.PDFCompression > 0) {
            params.PDF_Compression = Choice(PDFCompressions, destination.PDFCompression);
            params.JPEG_Quality = quality;
        }
        const auto& paper = Choice(PaperSizes, destination.PDFPaper);
        params.PDF_PaperWidth = paper[0];
        params.PDF_PaperHeight = paper[1];
    }
    if (fileType == qmftJPEG) {
        params.JPEG_Progressive = params.JPEG_Progressive || destination.JPEGProgressive;
        if (destination.JPEGSubsampling > 0) {
            params.JPEG_CromaSubsampling = Choice(Subsamplings, destination.JPEGSubsampling);
        }
    }
}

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
    ApplyFormatChoices(*params, image.FileType(), destination);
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

bool LosesFaxCoding(const TQmBitmap& image, const TDestinationSettings& destination) {
    const TQmIOTIFFCompression chosen = Choice(TIFFCompressions, destination.TIFFCompression);
    const bool asksFax =
        destination.TIFFCompression > 0 && (chosen == qmTIFF_G3FAX1D || chosen == qmTIFF_G4FAX);
    if (!asksFax || image.FileType() != qmftTIFF || image.Params() == nullptr) {
        return false;
    }
    // The result is written with the bits and samples of its pixel format.
    TQmIOParams written;
    written.Assign(*image.Params());
    written.UpdateBPSAndSPP(image.PixelFormat());
    return !TIFFWritesBilevel(image, written);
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
