#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/color.h"
#include "image/color_profile.h"
#include "image/pixel_format.h"
#include "io/exif_fields.h"
#include "io/metadata_types.h"

namespace quillmere {

/// What a parameter record learns from the object it is attached to (an image container or a
/// load/save dispatcher).
class TQmParamsOwner {
  public:
    virtual std::int32_t OwnerWidth() const = 0;
    virtual std::int32_t OwnerHeight() const = 0;
    /// True for an image container: its parameters start without a resolution.
    virtual bool OwnerIsImage() const = 0;

  protected:
    ~TQmParamsOwner() = default;
};

/// Header variant of a BMP file; the ordinals are stored with the parameters.
enum TQmIOBMPVersion { qmBMP_BM = 0, qmBMP_BM3, qmBMP_BMOS2V1, qmBMP_BMOS2V2, qmBMP_V4, qmBMP_V5 };
enum TQmIOBMPCompression { qmBMP_UNCOMPRESSED = 0, qmBMP_RLE };

enum TQmIOJPEGColorspace {
    qmJPEG_RGB = 0,
    qmJPEG_GRAYLEV,
    qmJPEG_YCbCr,
    qmJPEG_CMYK,
    qmJPEG_YCbCrK
};
enum TQmIOJPEGDctMethod { qmJPEG_ISLOW = 0, qmJPEG_IFAST, qmJPEG_FLOAT };
/// Sampling of the colour components of a YCbCr JPEG: 4:2:2, 4:2:0, 4:4:4.
enum TQmIOJPEGCromaSubsampling { qmJPEG_MEDIUM = 0, qmJPEG_HIGH, qmJPEG_NONE };
/// Decoding scale of a JPEG; AUTOCALC picks the smallest image at least Width x Height.
enum TQmIOJPEGScale {
    qmJPEG_AUTOCALC = 0,
    qmJPEG_FULLSIZE,
    qmJPEG_HALF,
    qmJPEG_QUARTER,
    qmJPEG_EIGHTH
};

enum TQmIOPCXCompression { qmPCX_UNCOMPRESSED = 0, qmPCX_RLE };

/// How a PDF writer codes the image data; the ordinals are stored with the parameters.
enum TQmIOPDFCompression {
    qmPDF_UNCOMPRESSED = 0,
    qmPDF_RLE,
    qmPDF_G4FAX,
    qmPDF_G3FAX2D,
    qmPDF_JPEG,
    qmPDF_LZW
};

/// How a PostScript writer codes the image data; the ordinals are stored with the parameters.
enum TQmIOPSCompression { qmPS_RLE = 0, qmPS_G4FAX, qmPS_G3FAX2D, qmPS_JPEG };

/// Row filters a PNG writer offers to the compressor.
enum TQmIOPNGFilter {
    qmPNG_FILTER_NONE = 0,
    qmPNG_FILTER_SUB,
    qmPNG_FILTER_PAETH,
    qmPNG_FILTER_UP,
    qmPNG_FILTER_AVG,
    qmPNG_FILTER_ALL
};

/// The parameters of one image file: readers fill it, writers obey it. The shared fields come
/// first; each format's own fields carry its prefix. The EXIF fields are inherited.
class TQmIOParams : public TQmExifFields {
  public:
    explicit TQmIOParams(const TQmParamsOwner* owner = nullptr);

    /// Every field back to its default; the palette is freed.
    void SetDefaultParams();
    /// Copies every field and the palette; the record stays attached to its own owner.
    void Assign(const TQmIOParams& source);
    /// Forgets the metadata of the file last read, not the description of the image: the EXIF
    /// fields, IPTC records, XMP packet, PNG texts, the input colour profile and the JPEG
    /// segments. Readers call it before they fill the record.
    void ResetInfo();
    /// BitsPerSample and SamplesPerPixel that a file of this pixel format has.
    void UpdateBPSAndSPP(TQmPixelFormat format);
    void FreeColorMap();
    /// Whether readers turn the image upright by its orientation tag. Setting it also sets the
    /// per-format flags (JPEG_EnableAdjustOrientation).
    bool EnableAdjustOrientation() const { return fEnableAdjustOrientation; }
    void SetEnableAdjustOrientation(bool enable);

    /// Resolution in dots per inch. Setting it also sets the EXIF resolution, so that a writer
    /// of EXIF data never contradicts the file's own resolution.
    std::int32_t DpiX() const { return fDpiX; }
    std::int32_t DpiY() const { return fDpiY; }
    void SetDpiX(std::int32_t dpi);
    void SetDpiY(std::int32_t dpi);

    std::string FileName;
    std::int32_t FileType = 0;
    std::int32_t BitsPerSample = 8;
    std::int32_t SamplesPerPixel = 3;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t OriginalWidth = 0;
    std::int32_t OriginalHeight = 0;
    std::int32_t ImageIndex = 0;
    std::int32_t ImageCount = 0;
    std::vector<TRGB> ColorMap;
    std::int32_t ColorMapCount = 0;
    bool NativePixelFormat = false;
    bool IsResource = false;
    bool GetThumbnail = false;
    bool GetMetaData = true;
    std::int32_t TIFF_Orientation = 1;

    // Metadata carried from file to file
    TQmIPTCList IPTC_Info;
    /// The XMP packet, as text.
    std::string XMP_Info;
    /// The colour profile the file came with; empty when none.
    TQmICC InputICCProfile;

    // BMP
    TQmIOBMPVersion BMP_Version = qmBMP_BM3;
    TQmIOBMPCompression BMP_Compression = qmBMP_UNCOMPRESSED;
    /// Read the fourth byte of 32-bit pixels as alpha; write 32-bit pixels with their alpha.
    bool BMP_HandleTransparency = false;

    // JPEG
    std::int32_t JPEG_Quality = 80;
    TQmIOJPEGColorspace JPEG_ColorSpace = qmJPEG_YCbCr;
    TQmIOJPEGDctMethod JPEG_DCTMethod = qmJPEG_ISLOW;
    TQmIOJPEGCromaSubsampling JPEG_CromaSubsampling = qmJPEG_HIGH;
    bool JPEG_OptimalHuffman = false;
    std::int32_t JPEG_Smooth = 0;
    bool JPEG_Progressive = false;
    TQmIOJPEGScale JPEG_Scale = qmJPEG_FULLSIZE;
    /// The scale denominator the reader used (1, 2, 4 or 8).
    std::int32_t JPEG_ScaleUsed = 1;
    /// Turn the image upright by EXIF_Orientation after reading.
    bool JPEG_EnableAdjustOrientation = false;
    /// Warnings the decoder reported, and the code of the last one.
    std::int32_t JPEG_WarningTot = 0;
    std::int32_t JPEG_WarningCode = 0;
    TQmMarkerList JPEG_MarkerList;

    // PNG
    std::int32_t PNG_Compression = 5;
    TQmIOPNGFilter PNG_Filter = qmPNG_FILTER_NONE;
    bool PNG_Interlaced = false;
    TRGB PNG_Background;
    /// tEXt chunks, key i with value i.
    std::vector<std::string> PNG_TextKeys;
    std::vector<std::string> PNG_TextValues;

    // PCX
    /// Header byte 1, written as given and read back.
    std::int32_t PCX_Version = 5;
    TQmIOPCXCompression PCX_Compression = qmPCX_RLE;

    // PSD
    /// Read the layers (flattened) even when the file has a merged image.
    bool PSD_LoadLayers = false;
    /// Whether a layered view replaces its layers on loading; the batch has no layered view.
    bool PSD_ReplaceLayers = true;
    /// The file holds a real merged image (its version information says so); a file without
    /// one is read by flattening its layers.
    bool PSD_HasMergedImage = true;
    /// Write version 2 (PSB), whose sizes and counts are wider.
    bool PSD_LargeDocumentFormat = false;
    /// Whether layer colours are premultiplied by their transparency; for layered views.
    bool PSD_HasPremultipliedAlpha = false;
    /// The layer a layered view selects after loading, -1 none; for layered views.
    std::int32_t PSD_SelectLayer = -1;

    // PDF
    /// Page size in points; a value below 1 makes the page the image's size.
    std::int32_t PDF_PaperWidth = 595;
    std::int32_t PDF_PaperHeight = 842;
    /// Margin on every side, in points.
    std::int32_t PDF_PageMargin = 0;
    TQmIOPDFCompression PDF_Compression = qmPDF_G4FAX;
    std::string PDF_Title;
    std::string PDF_Author;
    std::string PDF_Subject;
    std::string PDF_Keywords;
    std::string PDF_Creator;
    std::string PDF_Producer;

    // PostScript
    /// Page size in points; a value below 1 makes the page the image's size.
    std::int32_t PS_PaperWidth = 595;
    std::int32_t PS_PaperHeight = 842;
    TQmIOPSCompression PS_Compression = qmPS_G4FAX;
    /// The %%Title comment; a text field of the file, so forgotten with the other metadata.
    std::string PS_Title = "No Title";

  private:
    const TQmParamsOwner* fOwner;
    std::int32_t fDpiX = 0;
    std::int32_t fDpiY = 0;
    bool fEnableAdjustOrientation = false;
};

}  // namespace quillmere
