#include <algorithm>

#include "io/file_types.h"
#include "io/format_registry.h"
#include "io/image_io.h"
#include "io/tiff/tiff_detect.h"
#include "platform/error.h"

namespace quillmere {

namespace {

/// The stored subsampling choices, 0 leaving the writer's own (4:2:0).
constexpr TQmIOJPEGCromaSubsampling Subsamplings[] = {qmJPEG_HIGH, qmJPEG_NONE, qmJPEG_MEDIUM,
                                                      qmJPEG_HIGH};

/// The start-of-image marker followed by a marker byte within the first 150 bytes: some files
/// carry a short preamble before the JPEG stream. Camera raw files that begin like a JPEG are
/// left to the camera raw record.
bool IsJPEG(const TFormatHead& head, TQmStream&) {
    if (HasCameraMakerSignature(head)) {
        return false;
    }
    const std::size_t last = std::min<std::size_t>(150, head.Bytes.size());
    for (std::size_t i = 0; i + 2 < head.Bytes.size() && i < last; ++i) {
        if (head.Bytes[i] == 0xFF && head.Bytes[i + 1] == 0xD8 && head.Bytes[i + 2] == 0xFF) {
            return true;
        }
    }
    return false;
}

/// The upright size from the headers alone, then the half-size decoding where the half still
/// holds the wanted size. Not the quarter or eighth: on detailed photographs their results
/// differ from the whole decoding's by 33 to 39 dB PSNR whatever the margin (up to six times the
/// result was tried), where the half's lie near or above 40 dB.
std::optional<TPixelSize> ReduceToHalf(const std::string& fileName,
                                       const TReducedReadRequest& request,
                                       TQmIOParams& readParams) {
    TQmBitmap unused;
    TImageIO io = TImageIO::CreateFromBitmap(unused);
    io.Params().Assign(readParams);
    std::optional<TImageShape> shape;
    try {
        shape = io.ProbeFile(fileName, false);
    } catch (const EQmError&) {
        return std::nullopt;  // the read says why the file cannot be opened
    }
    if (!shape || io.Params().FileType != qmftJPEG || !request.WantedFor) {
        return std::nullopt;
    }
    const TPixelSize whole{shape->Width, shape->Height};
    const std::optional<TPixelSize> wanted = request.WantedFor(whole);
    if (!wanted || whole.Width / 2 < wanted->Width || whole.Height / 2 < wanted->Height) {
        return std::nullopt;
    }
    readParams.JPEG_Scale = qmJPEG_HALF;
    return whole;
}

}  // namespace

extern const TFormatRecord JpegFormat{
    .FileType = qmftJPEG,
    .FullName = "JPEG Image",
    .Extensions = "JPEG;JPG;JPE;JIF;JFIF",
    .OutputIndex = 2,
    .OutputExtension = ".jpg",
    .OutputListText = "JPEG Image (.jpg)",
    .Sniff = IsJPEG,
    .Probe = [](TImageIO& io, TQmStream& stream) { return io.ProbeStreamJpeg(stream); },
    .Load = [](TImageIO& io, TQmStream& stream,
               const std::string& fileName) { return io.LoadFromStreamJpeg(stream, fileName); },
    .Save = [](TImageIO& io, TQmStream& stream) { io.SaveToStreamJpeg(stream); },
    .ReducedRead = ReduceToHalf,
    .TakeQuality =
        [](const TWriterSettings& settings, TQmIOParams& params) {
            params.JPEG_Quality = std::clamp(settings.JPEGQuality, 0, 100);
        },
    .TakeOptions =
        [](const TWriterSettings& settings, TQmIOParams& params) {
            params.JPEG_Progressive = params.JPEG_Progressive || settings.JPEGProgressive;
            if (settings.JPEGSubsampling > 0) {
                params.JPEG_CromaSubsampling = ChoiceAt(Subsamplings, settings.JPEGSubsampling);
            }
        },
    .Writer = {.Quality = true,
               .ColorProfile = true,
               .Alpha = TAlphaOutput::MergedByWriter,
               .Metadata = mkExif | mkIptc | mkXmp,
               .KeepMode = TKeepModeSwitch::Quality},
};

}  // namespace quillmere
