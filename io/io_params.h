#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "image/color.h"
#include "image/color_profile.h"
#include "image/params_owner.h"
#include "image/pixel_format.h"
#include "io/codecs/gif_lzw.h"
#include "io/codecs/tiff_lzw.h"
#include "io/exif_fields.h"
#include "io/load_failure.h"
#include "io/metadata_types.h"

namespace quillmere {

class TQmRowSink;

/// Whether the icon entry read was a bitmap or a PNG stream.
enum TQmIOICOFormat { qmifICO = 0, qmifPNG };

/// Width and height of one icon directory entry.
struct TQmICOSize {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    bool operator==(const TQmICOSize&) const = default;
};

/// Camera raw decoding choices; the ordinals are stored with the parameters.
enum TQmRAWHighlight {
    qmRAWHighlightClip = 0,
    qmRAWHighlightUnclip,
    qmRAWHighlightBlend,
    qmRAWHighlightRebuild1,
    qmRAWHighlightRebuild2,
    qmRAWHighlightRebuild3,
    qmRAWHighlightRebuild4,
    qmRAWHighlightRebuild5,
    qmRAWHighlightRebuild6,
    qmRAWHighlightRebuild7
};
enum TQmRAWInterpolation {
    qmRAWInterpolationLinear = 0,
    qmRAWInterpolationVNG,
    qmRAWInterpolationPPG,
    qmRAWInterpolationAHD,
    qmRAWInterpolationDCB
};
enum TQmRAWOutputColorSpace {
    qmrcsRAW = 0,
    qmrcsSRGB,
    qmrcsADOBE,
    qmrcsWIDE,
    qmrcsPROPHOTO,
    qmrcsXYZ
};

/// Name, author and version of the platform decoder that read the image.
struct TQmWicCodecInfo {
    std::string Name;
    std::string Author;
    std::string Version;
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

/// Disposal of a GIF image before the next one is drawn.
enum TQmGIFAction { qmGIF_None = 0, qmGIF_DontRemove, qmGIF_DrawBackground, qmGIF_RestorePrev };

enum TQmIOTIFFCompression {
    qmTIFF_UNCOMPRESSED = 0,
    qmTIFF_CCITT1D,
    qmTIFF_G3FAX1D,
    qmTIFF_G3FAX2D,
    qmTIFF_G4FAX,
    qmTIFF_LZW,
    qmTIFF_OLDJPEG,
    qmTIFF_JPEG,
    qmTIFF_PACKBITS,
    qmTIFF_ZIP,
    qmTIFF_DEFLATE,
    qmTIFF_UNKNOWN
};
enum TQmIOTIFFPhotometInterpret {
    qmTIFF_WHITEISZERO = 0,
    qmTIFF_BLACKISZERO,
    qmTIFF_RGB,
    qmTIFF_RGBPALETTE,
    qmTIFF_TRANSPMASK,
    qmTIFF_CMYK,
    qmTIFF_YCBCR,
    qmTIFF_CIELAB
};
enum TQmIOByteOrder { qmBigEndian = 0, qmLittleEndian };

/// The LZW coders that new parameter records start with; a program may exchange them.
extern TQmGIFLZWCompFunc DefGIF_LZWCompFunc;
extern TQmGIFLZWDecompFunc DefGIF_LZWDecompFunc;
extern TQmTIFFLZWCompFunc DefTIFF_LZWCompFunc;
extern TQmTIFFLZWDecompFunc DefTIFF_LZWDecompFunc;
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
    /// per-format flags (JPEG_EnableAdjustOrientation,
    /// TIFF_EnableAdjustOrientation).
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
    /// Why the last read failed; empty after a read that succeeded.
    TLoadFailure LoadFailure;
    /// Another thread sets the flag to stop a read or write in progress: the readers and
    /// writers look at it at least once per batch of rows, tile or strip, and fail with
    /// lfCancelled. Owned by the caller, who keeps it alive until the operation returns; not
    /// reset by SetDefaultParams, as it belongs to the caller rather than to the file.
    const std::atomic<bool>* CancelRequest = nullptr;
    /// Where set, a reader that can hand its rows on as it decodes them (JPEG, when the image
    /// needs no turning afterwards; PNG without transparency or interlacing) gives them to the
    /// sink instead of its bitmap, if the sink takes them. Owned by the caller, like CancelRequest, and likewise not reset.
    TQmRowSink* RowSink = nullptr;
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
    /// Read 16-bit-per-sample RGB and grey (TIFF, PNG) as qm48RGB and qm16g instead of reducing
    /// them to 8 bits.
    bool KeepSixteenBit = false;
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
    /// WebP output: the quality of lossy coding, 0 ... 100, or lossless coding.
    std::int32_t WebP_Quality = 80;
    bool WebP_Lossless = false;
    /// AVIF output: the quality, 0 ... 100, and the encoder's speed, 0 (slowest, smallest) to 9.
    std::int32_t AVIF_Quality = 80;
    std::int32_t AVIF_Speed = 6;
    /// JPEG XL output: the quality, 0 ... 100, or lossless coding; the encoder's effort, 1
    /// (fastest) to 9 (smallest).
    std::int32_t JXL_Quality = 80;
    bool JXL_Lossless = false;
    std::int32_t JXL_Effort = 7;
    TQmIOPNGFilter PNG_Filter = qmPNG_FILTER_NONE;
    bool PNG_Interlaced = false;
    TRGB PNG_Background;
    /// tEXt chunks, key i with value i.
    std::vector<std::string> PNG_TextKeys;
    std::vector<std::string> PNG_TextValues;

    // GIF
    std::string GIF_Version = "GIF89a";
    std::int32_t GIF_ImageIndex = 0;
    std::int32_t GIF_ImageCount = 0;
    std::int32_t GIF_XPos = 0;
    std::int32_t GIF_YPos = 0;
    /// Hundredths of a second.
    std::int32_t GIF_DelayTime = 0;
    bool GIF_FlagTranspColor = false;
    TRGB GIF_TranspColor;
    bool GIF_Interlaced = false;
    std::int32_t GIF_WinWidth = 0;
    std::int32_t GIF_WinHeight = 0;
    TRGB GIF_Background;
    std::int32_t GIF_Ratio = 0;
    std::vector<std::string> GIF_Comments;
    /// Repeats of an animation (0 endless); -1: the file has no looping extension.
    std::int32_t GIF_LoopCount = -1;
    TQmGIFAction GIF_Action = qmGIF_DrawBackground;
    /// Read the wanted image alone, without compositing it onto the logical screen.
    bool GIF_RAWLoad = false;
    TQmGIFLZWCompFunc GIF_LZWCompFunc = nullptr;
    TQmGIFLZWDecompFunc GIF_LZWDecompFunc = nullptr;

    // TIFF
    TQmIOTIFFCompression TIFF_Compression = qmTIFF_UNCOMPRESSED;
    TQmIOTIFFPhotometInterpret TIFF_PhotometInterpret = qmTIFF_RGB;
    std::int32_t TIFF_ImageIndex = 0;
    std::int32_t TIFF_SubIndex = -1;
    std::int32_t TIFF_ImageCount = 0;
    std::int32_t TIFF_JPEGQuality = 80;
    TQmIOJPEGColorspace TIFF_JPEGColorSpace = qmJPEG_YCbCr;
    /// Deflate effort: 0 fastest, 1 default, 2 best.
    std::int32_t TIFF_ZIPCompression = 1;
    std::int32_t TIFF_FillOrder = 1;
    /// Strips wanted; 0 chooses about 512 KiB of rows a strip.
    std::int32_t TIFF_StripCount = 0;
    TQmIOByteOrder TIFF_ByteOrder = qmLittleEndian;
    std::int32_t TIFF_PlanarConf = 1;
    bool TIFF_BigTIFF = false;
    std::string TIFF_DocumentName;
    std::string TIFF_ImageDescription;
    std::string TIFF_PageName;
    std::int32_t TIFF_PageNumber = -1;
    std::int32_t TIFF_PageCount = -1;
    std::int32_t TIFF_XPos = 0;
    std::int32_t TIFF_YPos = 0;
    std::int32_t TIFF_NewSubfileType = 0;
    /// Turn the image upright by TIFF_Orientation after reading.
    bool TIFF_EnableAdjustOrientation = false;
    std::vector<std::uint8_t> TIFF_PhotoshopImageResources;
    std::vector<std::uint8_t> TIFF_PhotoshopImageSourceData;
    /// Stretch floating-point grey images to the range 0..1.
    bool TIFF_Normalize32fImages = true;
    TQmTIFFLZWCompFunc TIFF_LZWCompFunc = nullptr;
    TQmTIFFLZWDecompFunc TIFF_LZWDecompFunc = nullptr;
    // Icons
    std::int32_t ICO_ImageIndex = 0;
    /// Decides how transparent and inverting pixels of 1-bit icons come out.
    TColor ICO_Background = 0xFFFFFF;
    /// Filled from the first 16 directory entries of the icon read.
    std::array<TQmICOSize, 16> ICO_Sizes{};
    std::array<std::int32_t, 16> ICO_BitCount{};
    TQmIOICOFormat ICO_Format = qmifICO;

    // Metafiles
    /// The size a Windows or enhanced metafile is rendered at (as ImportMetafile takes it; one
    /// positive side keeps the aspect ratio); negative: the metafile's own size.
    std::int32_t Metafile_RenderWidth = -1;
    std::int32_t Metafile_RenderHeight = -1;

    // Camera raw
    bool RAW_HalfSize = false;
    double RAW_Gamma = 2.222;
    double RAW_GammaToeSlope = 4.5;
    double RAW_Bright = 1.0;
    bool RAW_AutoBright = true;
    TQmRAWHighlight RAW_Highlight = qmRAWHighlightClip;
    double RAW_RedScale = 1.0;
    double RAW_BlueScale = 1.0;
    TQmRAWInterpolation RAW_Interpolation = qmRAWInterpolationLinear;
    bool RAW_QuickInterpolate = true;
    bool RAW_UseAutoWB = false;
    bool RAW_UseCameraWB = false;
    bool RAW_FourColorRGB = false;
    TQmRAWOutputColorSpace RAW_OutputColorSpace = qmrcsSRGB;
    std::array<double, 4> RAW_UserWhiteBalance{};
    /// Deliver the camera's embedded preview instead of a full decode when it is at least
    /// RAW_EmbeddedJpegMinWidth x RAW_EmbeddedJpegMinHeight.
    bool RAW_GetEmbeddedJpeg = false;
    std::int32_t RAW_EmbeddedJpegMinWidth = 800;
    std::int32_t RAW_EmbeddedJpegMinHeight = 800;
    /// Maker, model and variant of the camera, filled by the reader.
    std::string RAW_Camera;

    // Platform decoders
    TQmWicCodecInfo WIC_CodecInfo;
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
