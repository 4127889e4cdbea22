#include "io/file_types.h"
#include "io/format_record.h"
#include "io/image_io.h"
#include "io/platform_image/platform_image.h"
#include "io/tiff/tiff_detect.h"

namespace quillmere {

namespace {

// Camera raw files share TIFF's structure; their extensions tell them apart.
constexpr const char* CameraRawExtensions =
    "CRW;CR2;CR3;DNG;NEF;RAW;RAF;X3F;ORF;SRF;MRW;DCR;BAY;PEF;SR2;ARW;KDC;MEF;3FR;K25;ERF;CAM;CS1;"
    "DC2;DCS;FFF;MDC;MOS;NRW;PTX;PXN;RDC;RW2;RWL;IIQ;SRW";

/// A TIFF structure with a camera maker's signature, or data the camera raw decoder accepts.
/// Asked after the JPEG signature: the camera raw decoder also recognises some files by their
/// size alone.
bool IsCameraRaw(const TFormatHead& head, TQmStream& stream) {
    return ClassifyTiff(stream, head) == TTiffVerdict::CameraRaw ||
           DetectPlatformImage(stream, true) == qmftRAW;
}

/// The camera's embedded preview where it holds the least sides asked for, whichever way the
/// preview lies.
std::optional<TPixelSize> UsePreview(const std::string&, const TReducedReadRequest& request,
                                     TQmIOParams& readParams) {
    if (request.LeastSides) {
        readParams.RAW_GetEmbeddedJpeg = true;
        readParams.RAW_EmbeddedJpegMinWidth = request.LeastSides->Width;
        readParams.RAW_EmbeddedJpegMinHeight = request.LeastSides->Height;
    }
    return std::nullopt;
}

bool LoadThroughPlatform(TImageIO& io, TQmStream& stream, const std::string& fileName) {
    return io.LoadFromStreamWIC(stream, 0, fileName);
}

}  // namespace

extern const TFormatRecord CameraRawFormat{
    .FileType = qmftRAW,
    .FullName = "Camera Raw Image",
    .Extensions = CameraRawExtensions,
    .Sniff = IsCameraRaw,
    .Load = [](TImageIO& io, TQmStream& stream,
               const std::string& fileName) { return io.LoadFromStreamRAW(stream, fileName); },
    .ReducedRead = UsePreview,
};

extern const TFormatRecord HeifFormat{
    .FileType = qmftHEIF,
    .FullName = "High Efficiency Image File",
    .Extensions = "HEIC;HEIF;HEICS;AVCS;HEIFS",
    .Load = LoadThroughPlatform,
};

/// Files of the extensions the user lists for the platform decoders.
extern const TFormatRecord OtherPlatformFormat{
    .FileType = qmftOtherPlatform,
    .FullName = "Other Windows Images",
    .Load = LoadThroughPlatform,
};

}  // namespace quillmere
