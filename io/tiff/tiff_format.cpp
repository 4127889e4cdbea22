#include <algorithm>

#include "io/file_types.h"
#include "io/format_registry.h"
#include "io/image_io.h"
#include "io/tiff/tiff.h"
#include "io/tiff/tiff_detect.h"

namespace quillmere {

namespace {

/// The stored compression choices, 0 leaving the writer's own (the source's compression, or
/// none).
constexpr TQmIOTIFFCompression Compressions[] = {
    qmTIFF_UNCOMPRESSED, qmTIFF_UNCOMPRESSED, qmTIFF_LZW,     qmTIFF_DEFLATE,
    qmTIFF_PACKBITS,     qmTIFF_JPEG,         qmTIFF_G3FAX1D, qmTIFF_G4FAX};

void TakeOptions(const TWriterSettings& settings, TQmIOParams& params) {
    if (settings.TIFFCompression > 0) {
        params.TIFF_Compression = ChoiceAt(Compressions, settings.TIFFCompression);
        params.TIFF_JPEGQuality = std::clamp(settings.JPEGQuality, 0, 100);
    }
}

/// Fax coding (G3 or G4) asked for an image that, prepared for saving, is not black and white:
/// the writer stores it uncompressed instead.
bool LosesFaxCoding(const TQmBitmap& image, const TWriterSettings& settings) {
    const TQmIOTIFFCompression chosen = ChoiceAt(Compressions, settings.TIFFCompression);
    const bool asksFax =
        settings.TIFFCompression > 0 && (chosen == qmTIFF_G3FAX1D || chosen == qmTIFF_G4FAX);
    if (!asksFax || image.Params() == nullptr) {
        return false;
    }
    // The result is written with the bits and samples of its pixel format.
    TQmIOParams written;
    written.Assign(*image.Params());
    written.UpdateBPSAndSPP(image.PixelFormat());
    return !TIFFWritesBilevel(image, written);
}

}  // namespace

extern const TFormatRecord TiffFormat{
    .FileType = qmftTIFF,
    .FullName = "TIFF Image",
    .Extensions = "TIFF;TIF;FAX;G3N;G3F;XIF",
    .SavingExtensions = "TIF;TIFF;FAX;G3F;G3N",
    .OutputIndex = 7,
    .OutputExtension = ".tif",
    .OutputListText = "TIFF Image (.tif)",
    .ReadsSeveralImages = true,
    .Sniff = [](const TFormatHead& head,
                TQmStream& stream) { return ClassifyTiff(stream, head) == TTiffVerdict::Tiff; },
    .Load =
        [](TImageIO& io, TQmStream& stream, const std::string& fileName) {
            io.LoadFromStreamTIFF(stream, fileName);
            return !io.Aborting();
        },
    .Save = [](TImageIO& io, TQmStream& stream) { io.SaveToStreamTIFF(stream); },
    .TakeOptions = TakeOptions,
    .MissesRequestedCoding = LosesFaxCoding,
    .Writer = {.ColorProfile = true,
               .SixteenBit = true,
               .SeveralImages = true,
               .Metadata = mkExif | mkIptc | mkXmp},
};

}  // namespace quillmere
