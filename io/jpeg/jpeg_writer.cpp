#include <algorithm>
#include <cstring>
#include <vector>

#include "image/color_models.h"
#include "image/global_settings.h"
#include "io/exif.h"
#include "io/iptc.h"
#include "io/jpeg/jpeg.h"
#include "io/jpeg/jpeg_codec.h"
#include "io/jpeg/jpeg_markers.h"

namespace quillmere {

namespace {

std::vector<std::uint8_t> Concatenate(std::span<const std::uint8_t> head, const auto& tail) {
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

/// IPTC: written afresh when the caller edited the records, or when records came from a file
/// that had no JPEG segments (the list is empty); otherwise the source's APP13 goes out as read.
void UpdateIPTCSegment(TQmIOParams& params) {
    TQmMarkerList& markers = params.JPEG_MarkerList;
    const TQmIPTCList& iptc = params.IPTC_Info;
    if (!iptc.UserChanged && (iptc.IsEmpty() || !markers.empty())) {
        return;
    }
    const auto existing = std::find_if(markers.begin(), markers.end(), [](const TQmMarker& marker) {
        return marker.Marker == MarkerAPP13;
    });
    if (iptc.IsEmpty()) {
        if (existing != markers.end()) {
            markers.erase(existing);
        }
        return;
    }
    TQmMarker segment{MarkerAPP13, EncodeIPTCResource(iptc.Records)};
    if (segment.Data.size() > MaxMarkerPayload) {
        return;
    }
    if (existing != markers.end()) {
        *existing = std::move(segment);
    } else {
        markers.push_back(std::move(segment));
    }
}

/// EXIF: rebuilt from the fields. A block too large for one segment loses its thumbnail first;
/// when even that does not fit, the segment is left out rather than failing the save.
void UpdateExifSegment(TQmIOParams& params) {
    if (!params.EXIF_HasEXIFData) {
        return;
    }
    TQmMarkerList& markers = params.JPEG_MarkerList;
    const auto old = std::find_if(markers.begin(), markers.end(), IsExifSegment);
    if (old != markers.end()) {
        markers.erase(old);
    }
    const std::size_t room = MaxMarkerPayload - ExifHeader().size();
    std::vector<std::uint8_t> block = WriteExifBlock(params, true);
    if (block.size() > room) {
        block = WriteExifBlock(params, false);
    }
    if (block.size() <= room) {
        markers.push_back(TQmMarker{MarkerAPP1, Concatenate(ExifHeader(), block)});
    }
}

void UpdateXMPSegment(TQmIOParams& params) {
    TQmMarkerList& markers = params.JPEG_MarkerList;
    const auto old = std::find_if(markers.begin(), markers.end(), IsXMPSegment);
    if (old != markers.end()) {
        markers.erase(old);
    }
    if (!params.XMP_Info.empty() &&
        params.XMP_Info.size() + XMPIdentifier().size() <= MaxMarkerPayload) {
        markers.push_back(TQmMarker{MarkerAPP1, Concatenate(XMPIdentifier(), params.XMP_Info)});
    }
}

struct TColorLayout {
    J_COLOR_SPACE InColorSpace;
    int Components;
    J_COLOR_SPACE FileColorSpace;
};

/// The rows are handed over as the container stores them (B, G, R), which libjpeg-turbo takes
/// directly; CMYK files get four-byte rows converted from them.
TColorLayout ColorLayout(TQmIOJPEGColorspace colorSpace) {
    switch (colorSpace) {
        case qmJPEG_RGB:
            return {JCS_EXT_BGR, 3, JCS_RGB};
        case qmJPEG_GRAYLEV:
            return {JCS_EXT_BGR, 3, JCS_GRAYSCALE};
        case qmJPEG_CMYK:
            return {JCS_CMYK, 4, JCS_CMYK};
        case qmJPEG_YCbCrK:
            return {JCS_CMYK, 4, JCS_YCCK};
        default:
            return {JCS_EXT_BGR, 3, JCS_YCbCr};
    }
}

UINT16 Density(std::int32_t dpi, std::int32_t fallback) {
    return static_cast<UINT16>(std::clamp(dpi == 0 ? fallback : dpi, 1, 65535));
}

/// Produces the B, G, R rows libjpeg reads: a 1-bit image expanded, an alpha channel
/// composited on white. The image itself is never changed; an opaque 24-bit row is handed out
/// in place.
class TRowSource {
  public:
    explicit TRowSource(const TQmBitmap& bitmap)
        : fBitmap(bitmap),
          fAlpha(bitmap.AlphaChannelOpt()),
          fBuffer(static_cast<std::size_t>(bitmap.Width()) * 3) {}

    const std::uint8_t* Row(std::int32_t y) {
        const std::uint8_t* source = fBitmap.RowPointer(y);
        const bool mono = fBitmap.PixelFormat() == qm1g;
        if (!mono && fAlpha == nullptr) {
            return source;
        }
        if (mono) {
            for (std::int32_t x = 0; x < fBitmap.Width(); ++x) {
                const bool white = (source[x >> 3] >> (7 - (x & 7))) & 1;
                std::memset(fBuffer.data() + 3 * x, white ? 255 : 0, 3);
            }
        } else {
            std::memcpy(fBuffer.data(), source, fBuffer.size());
        }
        if (fAlpha != nullptr && y < fAlpha->Height()) {
            CompositeOnWhite(fAlpha->RowPointer(y));
        }
        return fBuffer.data();
    }

  private:
    /// The same blend as removing the alpha channel by merging: k + a x (c - k) / 256.
    void CompositeOnWhite(const std::uint8_t* alpha) {
        const std::int32_t width = std::min(fBitmap.Width(), fAlpha->Width());
        std::uint8_t* pixel = fBuffer.data();
        for (std::int32_t x = 0; x < width; ++x, pixel += 3) {
            const int a = alpha[x];
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<std::uint8_t>(255 + ((a * (pixel[c] - 255)) >> 8));
            }
        }
    }

    const TQmBitmap& fBitmap;
    const TQmBitmap* fAlpha;
    std::vector<std::uint8_t> fBuffer;
};

/// One write: the codec and the state its steps share.
class TJpegWriter {
  public:
    TJpegWriter(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                const TProgressRec& progress)
        : fBitmap(bitmap), fParams(params), fProgress(progress), fCodec(stream, fFailed) {}

    bool Run() {
        const TColorLayout layout = ColorLayout(fParams.JPEG_ColorSpace);
        if (!fCodec.Create(fBitmap.Width(), fBitmap.Height(), layout.InColorSpace,
                           layout.Components) ||
            !fCodec.SetColorSpace(layout.FileColorSpace) || !SetCodingParameters(layout)) {
            return false;
        }
        if (fParams.JPEG_Progressive && !fCodec.SimpleProgression()) {
            return false;
        }
        if (!fCodec.StartCompress() || !WriteMarkers() || !WriteRows(layout) || fFailed) {
            return false;
        }
        return fCodec.FinishCompress();
    }

  private:
    bool SetCodingParameters(const TColorLayout& layout) {
        jpeg_compress_struct& info = fCodec.Info();
        const TQmGlobalSettings& settings = QmGlobalSettings();
        info.density_unit = 1;
        info.X_density = Density(fParams.DpiX(), settings.DefaultDPIX);
        info.Y_density = Density(fParams.DpiY(), settings.DefaultDPIY);
        info.dct_method = DctMethod(fParams.JPEG_DCTMethod);
        info.optimize_coding = fParams.JPEG_OptimalHuffman ? TRUE : FALSE;
        info.smoothing_factor = std::clamp(fParams.JPEG_Smooth, 0, 100);
        if (!fCodec.SetQuality(std::clamp(fParams.JPEG_Quality, 1, 100))) {
            return false;
        }
        if (layout.FileColorSpace == JCS_YCbCr) {
            const int h = fParams.JPEG_CromaSubsampling == qmJPEG_NONE ? 1 : 2;
            const int v = fParams.JPEG_CromaSubsampling == qmJPEG_HIGH ? 2 : 1;
            info.comp_info[0].h_samp_factor = h;
            info.comp_info[0].v_samp_factor = v;
            for (int c = 1; c < 3; ++c) {
                info.comp_info[c].h_samp_factor = 1;
                info.comp_info[c].v_samp_factor = 1;
            }
        }
        if (layout.FileColorSpace == JCS_CMYK) {
            // Both headers, JFIF and Adobe, as CMYK files of this program have always had.
            info.write_JFIF_header = TRUE;
        }
        return true;
    }

    /// The kept and rebuilt segments, after the headers libjpeg writes itself (JFIF APP0 and,
    /// where the colour space needs it, Adobe APP14, which is why APP14 is never copied).
    bool WriteMarkers() {
        const std::vector<std::uint8_t>& profile = fParams.InputICCProfile.Raw();
        if (IsValidICCProfile(profile)) {
            ReplaceICCSegments(fParams.JPEG_MarkerList, profile);
        }
        SortMarkers(fParams.JPEG_MarkerList);
        for (const TQmMarker& marker : fParams.JPEG_MarkerList) {
            if (marker.Marker == MarkerAPP14 || marker.Data.size() > MaxMarkerPayload) {
                continue;
            }
            if (!fCodec.WriteMarker(JPEG_APP0 + (marker.Marker - MarkerAPP0), marker.Data.data(),
                                    static_cast<unsigned>(marker.Data.size()))) {
                return false;
            }
        }
        return true;
    }

    bool WriteRows(const TColorLayout& layout) {
        TRowSource rows(fBitmap);
        const std::int32_t width = fBitmap.Width();
        const std::int32_t height = fBitmap.Height();
        std::vector<std::uint8_t> cmyk(layout.Components == 4 ? static_cast<std::size_t>(width) * 4
                                                              : 0);
        TRowProgress rowProgress(fProgress, height);
        for (std::int32_t y = 0; y < height; ++y) {
            if (fProgress.IsAborting() || fFailed) {
                return false;
            }
            const std::uint8_t* row = rows.Row(y);
            if (layout.Components == 4) {
                RGBToCMYKRow(reinterpret_cast<const TRGB*>(row),
                             reinterpret_cast<TCMYK*>(cmyk.data()),
                             static_cast<std::size_t>(width));
                row = cmyk.data();
            }
            if (!fCodec.WriteScanline(row)) {
                return false;
            }
            rowProgress.Report(y + 1);
        }
        return true;
    }

    TQmBitmap& fBitmap;
    TQmIOParams& fParams;
    const TProgressRec& fProgress;
    bool fFailed = false;
    TJpegCompressor fCodec;
};

}  // namespace

void WriteJPEGStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                     const TProgressRec& progress) {
    if (QmGlobalSettings().AutoSetBitDepth) {
        params.UpdateBPSAndSPP(bitmap.PixelFormat());
    }
    if (bitmap.PixelFormat() != qm24RGB && bitmap.PixelFormat() != qm1g) {
        bitmap.SetPixelFormat(qm24RGB);
    }
    UpdateIPTCSegment(params);
    UpdateExifSegment(params);
    UpdateXMPSegment(params);
    TJpegWriter writer(stream, bitmap, params, progress);
    if (!writer.Run()) {
        progress.Abort();
    }
}

}  // namespace quillmere
