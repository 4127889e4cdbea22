#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "image/color_models.h"
#include "image/global_settings.h"
#include "io/builtin_profiles.h"
#include "io/exif.h"
#include "io/iptc.h"
#include "io/jpeg/jpeg.h"
#include "io/jpeg/jpeg_codec.h"
#include "io/jpeg/jpeg_markers.h"
#include "io/jpeg/jpeg_quality.h"
#include "io/limits.h"
#include "io/orientation.h"
#include "io/row_sink.h"

namespace quillmere {

namespace {

// Some files carry a short preamble before the JPEG data; further than this, the data is not
// taken for a JPEG at all.
constexpr int StartSearchOffsets = 150;

/// Moves the stream to the first FF D8 FF within the allowed offsets; false when there is none.
bool FindStartOfImage(TQmStream& stream) {
    const std::int64_t start = stream.Position();
    std::uint8_t bytes[StartSearchOffsets + 2] = {};
    const std::int64_t got = stream.Read(bytes, sizeof bytes);
    for (std::int64_t i = 0; i + 2 < got && i < StartSearchOffsets; ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xD8 && bytes[i + 2] == 0xFF) {
            stream.Seek(start + i);
            return true;
        }
    }
    return false;
}

/// A header may claim up to 65500 x 65500 pixels from a few bytes (even progressive end-of-band
/// runs need a byte per few thousand pixels).
std::optional<TLoadFailure> SizeProblem(const jpeg_decompress_struct& info,
                                        std::int64_t dataBytes) {
    if (info.image_width == 0 || info.image_height == 0) {
        return TLoadFailure{lfOther, {"LoadFrameWithoutPixels", "a frame without pixels"}};
    }
    return DeclaredSizeProblem(info.image_width, info.image_height, dataBytes,
                               limits::JpegPixelsPerByte);
}

void TakeDensity(const jpeg_decompress_struct& info, TQmIOParams& params) {
    if (info.density_unit == 2) {
        params.SetDpiX(static_cast<std::int32_t>(info.X_density * 2.54));
        params.SetDpiY(static_cast<std::int32_t>(info.Y_density * 2.54));
    } else {
        params.SetDpiX(info.X_density);
        params.SetDpiY(info.Y_density);
    }
}

/// Every saved segment in file order, except the first APP0: that is the JFIF header, which the
/// writer makes anew.
void TakeMarkers(const jpeg_decompress_struct& info, TQmIOParams& params) {
    params.JPEG_MarkerList.clear();
    bool firstApp0 = true;
    for (jpeg_saved_marker_ptr saved = info.marker_list; saved != nullptr; saved = saved->next) {
        if (saved->marker == MarkerAPP0 && firstApp0) {
            firstApp0 = false;
            continue;
        }
        params.JPEG_MarkerList.push_back(
            TQmMarker{saved->marker,
                      std::vector<std::uint8_t>(saved->data, saved->data + saved->data_length)});
    }
}

/// IPTC, EXIF and XMP from the first segment of each kind; answers whether EXIF was decoded.
bool TakeMetadata(TQmIOParams& params) {
    const TQmMarkerList& markers = params.JPEG_MarkerList;
    for (const TQmMarker& marker : markers) {
        if (marker.Marker == MarkerAPP13 &&
            DecodeIPTCResource(marker.Data, params.IPTC_Info.Records)) {
            break;
        }
    }
    bool exifDecoded = false;
    const auto exif = std::find_if(markers.begin(), markers.end(), IsExifSegment);
    if (exif != markers.end()) {
        const std::vector<std::uint8_t> tiff(exif->Data.begin() + ExifHeader().size(),
                                             exif->Data.end());
        exifDecoded = ReadExifBlock(tiff, params);
    }
    const auto xmp = std::find_if(markers.begin(), markers.end(), IsXMPSegment);
    if (xmp != markers.end()) {
        const std::size_t skip = std::min(xmp->Data.size(), XMPIdentifier().size());
        params.XMP_Info.assign(xmp->Data.begin() + static_cast<std::ptrdiff_t>(skip),
                               xmp->Data.end());
    }
    return exifDecoded;
}

/// A JFIF density of 1 x 1 is an aspect ratio, not a resolution: the EXIF resolution, when
/// there is one, says more. Whatever remains below 2 DPI is no resolution at all and becomes the
/// default, so that no later page layout makes a photograph yards wide.
void ResolveDensity(const jpeg_decompress_struct& info, bool exifDecoded, TQmIOParams& params) {
    if (exifDecoded && info.X_density == 1 && info.Y_density == 1) {
        const double factor = params.EXIF_ResolutionUnit == 3 ? 2.54 : 1.0;
        const double exifX = params.EXIF_XResolution;
        const double exifY = params.EXIF_YResolution;
        params.SetDpiX(static_cast<std::int32_t>(std::clamp(exifX * factor, 0.0, 1e6)));
        params.SetDpiY(static_cast<std::int32_t>(std::clamp(exifY * factor, 0.0, 1e6)));
    }
    if (params.DpiX() < 2) {
        params.SetDpiX(QmGlobalSettings().DefaultDPIX);
    }
    if (params.DpiY() < 2) {
        params.SetDpiY(QmGlobalSettings().DefaultDPIY);
    }
}

/// The scale denominator the parameters ask for.
int ScaleDenominator(const jpeg_decompress_struct& info, const TQmIOParams& params) {
    switch (params.JPEG_Scale) {
        case qmJPEG_HALF:
            return 2;
        case qmJPEG_QUARTER:
            return 4;
        case qmJPEG_EIGHTH:
            return 8;
        case qmJPEG_AUTOCALC:
            if (params.Width >= 1 && params.Height >= 1) {
                for (const int d : {8, 4, 2}) {
                    if (static_cast<std::int64_t>(info.image_width / static_cast<unsigned>(d)) >=
                            params.Width &&
                        static_cast<std::int64_t>(info.image_height / static_cast<unsigned>(d)) >=
                            params.Height) {
                        return d;
                    }
                }
            }
            return 1;
        default:
            return 1;
    }
}

/// How the file's colour space is decoded: into which pixel format, through which libjpeg
/// output space, and whether rows need the CMYK conversion afterwards.
struct TDecodeLayout {
    TQmPixelFormat Format = qm24RGB;
    J_COLOR_SPACE OutColorSpace = JCS_EXT_BGR;
    bool ConvertCMYK = false;
};

bool ChooseLayout(const jpeg_decompress_struct& info, TQmIOParams& params, TDecodeLayout& layout) {
    const bool native = params.NativePixelFormat;
    switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
            params.JPEG_ColorSpace = qmJPEG_GRAYLEV;
            params.SamplesPerPixel = 1;
            layout.Format = native ? qm8g : qm24RGB;
            layout.OutColorSpace = native ? JCS_GRAYSCALE : JCS_EXT_BGR;
            return true;
        case JCS_RGB:
        case JCS_YCbCr:
            params.JPEG_ColorSpace = info.jpeg_color_space == JCS_RGB ? qmJPEG_RGB : qmJPEG_YCbCr;
            params.SamplesPerPixel = 3;
            return true;
        case JCS_CMYK:
        case JCS_YCCK:
            params.JPEG_ColorSpace =
                info.jpeg_color_space == JCS_CMYK ? qmJPEG_CMYK : qmJPEG_YCbCrK;
            params.SamplesPerPixel = 4;
            layout.Format = native ? qmCMYK : qm24RGB;
            layout.OutColorSpace = JCS_CMYK;
            layout.ConvertCMYK = !native;
            return true;
        default:
            return false;
    }
}

/// One read: the codec and the state its steps share.
class TJpegReader {
  public:
    TJpegReader(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                const TProgressRec& progress)
        : fStream(stream),
          fBitmap(bitmap),
          fParams(params),
          fProgress(progress),
          fCodec(stream, fFailed, progress.CancelRequest) {}

    /// False when the read failed, with the reason given to the progress record.
    bool Run() {
        TDecodeLayout layout;
        if (!ReadHeaders(layout)) {
            return false;
        }
        jpeg_decompress_struct& info = fCodec.Info();
        if (!fCodec.StartDecompress()) {
            return CodecFailed();
        }
        fParams.Width = static_cast<std::int32_t>(info.output_width);
        fParams.Height = static_cast<std::int32_t>(info.output_height);
        TQmRowSink* sink = TakingSink(layout);
        if (sink == nullptr && !fBitmap.Allocate(fParams.Width, fParams.Height, layout.Format)) {
            return Fail(NoMemoryFor(fParams.Width, fParams.Height));
        }
        if (!ReadRows(layout, sink) || fFailed || !fCodec.FinishDecompress()) {
            return CodecFailed();
        }
        if (sink != nullptr) {
            sink->Finish(fBitmap);
        }
        fBitmap.ColorProfile() = fParams.InputICCProfile;
        fParams.JPEG_WarningTot = fCodec.Warnings();
        fParams.JPEG_WarningCode = fCodec.LastWarning();
        if (TurnsUpright()) {
            ApplyExifOrientation(fBitmap, fParams.EXIF_Orientation);
            TurnExifThumbnail(fParams, fParams.EXIF_Orientation);
            fParams.EXIF_Orientation = 1;
        }
        return true;
    }

    /// What Run would make, from the headers alone.
    std::optional<TImageShape> Probe() {
        TDecodeLayout layout;
        if (!ReadHeaders(layout) || !fCodec.CalcOutputDimensions()) {
            return std::nullopt;
        }
        const jpeg_decompress_struct& info = fCodec.Info();
        fParams.Width = static_cast<std::int32_t>(info.output_width);
        fParams.Height = static_cast<std::int32_t>(info.output_height);
        TImageShape shape{fParams.Width, fParams.Height, layout.Format, false};
        if (TurnsUpright()) {
            if (OrientationSwapsSides(fParams.EXIF_Orientation)) {
                std::swap(shape.Width, shape.Height);
            }
            fParams.EXIF_Orientation = 1;
        }
        return shape;
    }

  private:
    /// Everything before the pixels: the start of the data, the header and its segments, the
    /// decoding layout and scale.
    bool ReadHeaders(TDecodeLayout& layout) {
        if (!FindStartOfImage(fStream)) {
            return Fail({lfNotThisType, {"LoadNoJpegStart", "no JPEG start in the first bytes"}});
        }
        if (!fCodec.ReadHeader()) {
            return CodecFailed();
        }
        jpeg_decompress_struct& info = fCodec.Info();
        if (auto problem = SizeProblem(info, fStream.Size() - fStream.Position())) {
            return Fail(std::move(*problem));
        }
        TakeHeaderFields();
        if (!ChooseLayout(info, fParams, layout)) {
            return Fail({lfUnsupported,
                         {"LoadJpegColourSpace", "JPEG colour space %1"},
                         {std::to_string(info.jpeg_color_space)}});
        }
        info.out_color_space = layout.OutColorSpace;
        info.dct_method = DctMethod(fParams.JPEG_DCTMethod);
        const int denominator = ScaleDenominator(info, fParams);
        info.scale_num = 1;
        info.scale_denom = static_cast<unsigned>(denominator);
        fParams.JPEG_ScaleUsed = denominator;
        return true;
    }

    bool TurnsUpright() const { return fParams.JPEG_EnableAdjustOrientation && fExifDecoded; }

    /// The row sink of the parameters, where it takes this image's rows: only rows that stay as
    /// decoded, so not when the orientation tag turns the image afterwards.
    TQmRowSink* TakingSink(const TDecodeLayout& layout) const {
        TQmRowSink* sink = fParams.RowSink;
        const bool turned = TurnsUpright() && fParams.EXIF_Orientation > 1;
        if (sink == nullptr || turned ||
            !sink->Begin(fParams.Width, fParams.Height, layout.Format)) {
            return nullptr;
        }
        return sink;
    }

    bool Fail(TLoadFailure failure) const {
        fProgress.Fail(std::move(failure));
        return false;
    }
    /// The library stopped, or the data ended before the last row.
    bool CodecFailed() const {
        if (fProgress.IsAborting()) {
            return false;  // cancelled
        }
        if (fCodec.HitEnd()) {
            return Fail({lfCutShort, DataEndsEarly, {"JPEG"}});
        }
        return Fail({lfOther, TQmMessageText().Raw(fCodec.ErrorMessage())});
    }

    void TakeHeaderFields() {
        const jpeg_decompress_struct& info = fCodec.Info();
        TakeDensity(info, fParams);
        TakeMarkers(info, fParams);
        fExifDecoded = fParams.GetMetaData && TakeMetadata(fParams);
        ResolveDensity(info, fExifDecoded, fParams);
        fParams.InputICCProfile.SetRaw(AssembleICCProfile(fParams.JPEG_MarkerList));
        if (fParams.EXIF_InteropIndex == "R03" && fParams.InputICCProfile.IsEmpty()) {
            const std::span<const std::uint8_t> adobe = AdobeRGBCompatibleProfile();
            fParams.InputICCProfile.SetRaw(std::vector<std::uint8_t>(adobe.begin(), adobe.end()));
        }
        fParams.ImageCount = 1;
        fParams.BitsPerSample = 8;
        TakeQuality(info);
        fParams.JPEG_Progressive = info.progressive_mode != 0;
        fParams.OriginalWidth = static_cast<std::int32_t>(info.image_width);
        fParams.OriginalHeight = static_cast<std::int32_t>(info.image_height);
    }

    /// The quality the file was made with, so that rewriting it in place neither bloats it nor
    /// loses detail; the default stays for tables that tell nothing.
    void TakeQuality(const jpeg_decompress_struct& info) {
        const auto table = [&info](int slot) -> std::span<const std::uint16_t> {
            const JQUANT_TBL* quant = info.quant_tbl_ptrs[slot];
            if (quant == nullptr) {
                return {};
            }
            return std::span<const std::uint16_t>(quant->quantval, DCTSIZE2);
        };
        if (const std::optional<std::int32_t> quality = EstimateJpegQuality(table(0), table(1))) {
            fParams.JPEG_Quality = *quality;
        }
    }

    /// Decodes the rows top-down straight into the bitmap, or through a row buffer when CMYK
    /// becomes RGB or the rows go to a sink. False when the data ended or broke before the last
    /// row.
    bool ReadRows(const TDecodeLayout& layout, TQmRowSink* sink) {
        const std::int32_t width = fParams.Width;
        const std::int32_t height = fParams.Height;
        std::vector<std::uint8_t> cmyk(layout.ConvertCMYK ? static_cast<std::size_t>(width) * 4
                                                          : 0);
        std::vector<std::uint8_t> rowBuffer(
            sink != nullptr
                ? static_cast<std::size_t>(QmRowLen(width, BitsPerPixelOf(layout.Format), 8))
                : 0);
        TRowProgress rowProgress(fProgress, height);
        std::int32_t y = 0;
        for (; y < height && !fProgress.IsAborting(); ++y) {
            std::uint8_t* row = sink != nullptr ? rowBuffer.data() : fBitmap.RowPointer(y);
            if (!fCodec.ReadScanline(layout.ConvertCMYK ? cmyk.data() : row)) {
                break;
            }
            if (layout.ConvertCMYK) {
                CMYKToRGBRow(reinterpret_cast<const TCMYK*>(cmyk.data()),
                             reinterpret_cast<TRGB*>(row), static_cast<std::size_t>(width));
            }
            if (sink != nullptr) {
                sink->PutRow(row);
            }
            rowProgress.Report(y + 1);
        }
        return y == height && !fCodec.HitEnd();
    }

    TQmStream& fStream;
    TQmBitmap& fBitmap;
    TQmIOParams& fParams;
    const TProgressRec& fProgress;
    bool fFailed = false;
    bool fExifDecoded = false;
    TJpegDecompressor fCodec;
};

}  // namespace

void ReadJPEGStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress) {
    TJpegReader reader(stream, bitmap, params, progress);
    reader.Run();
}

std::optional<TImageShape> ProbeJPEGStream(TQmStream& stream, TQmIOParams& params) {
    TQmBitmap unused;
    const TSilentProgress progress;
    TJpegReader reader(stream, unused, params, progress.Record());
    return reader.Probe();
}

}  // namespace quillmere
