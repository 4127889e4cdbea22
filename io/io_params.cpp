/*
 * Defines the parameter record that readers and writers share with the bitmap or dispatcher that
 * owns it. SetDefaultParams puts every field back to its start value, taking the size from the
 * owner and the resolution, JPEG quality and orientation switch from the global settings;
 * ResetInfo clears only the metadata a read fills in. Assign copies a whole record yet keeps the
 * receiving record's owner, and TQmBitmap creates and frees its record here, where the type is
 * complete.
 */
#include "io/io_params.h"

#include "image/bitmap.h"
#include "image/global_settings.h"

namespace quillmere {

// The LZW functions each reset copies in; reassigning one affects records reset afterwards, not
// those already filled.
TQmGIFLZWCompFunc DefGIF_LZWCompFunc = GifLzwEncode;
TQmGIFLZWDecompFunc DefGIF_LZWDecompFunc = GifLzwDecode;
TQmTIFFLZWCompFunc DefTIFF_LZWCompFunc = TiffLzwEncode;
TQmTIFFLZWDecompFunc DefTIFF_LZWDecompFunc = TiffLzwDecode;

// `owner` may be null; the record then starts 0 by 0 with the global default resolution.
TQmIOParams::TQmIOParams(const TQmParamsOwner* owner) : fOwner(owner) {
    SetDefaultParams();
}

void TQmIOParams::SetDefaultParams() {
    const TQmGlobalSettings& settings = QmGlobalSettings();
    // A record whose owner is an image starts with resolution 0; one owned by a dispatcher (whose
    // OwnerIsImage answers false) or by nothing starts with the global DPI.
    const bool attachedToImage = fOwner != nullptr && fOwner->OwnerIsImage();
    // ResetInfo must come first: it clears PS_Title, which the last line then sets to "No Title".
    ResetInfo();
    FileName.clear();
    FileType = 0;
    LoadFailure = {};
    BitsPerSample = 8;
    SamplesPerPixel = 3;
    // The owner's size is read once, at reset; a later resize of the owner does not reach Width
    // and Height.
    Width = fOwner != nullptr ? fOwner->OwnerWidth() : 0;
    Height = fOwner != nullptr ? fOwner->OwnerHeight() : 0;
    OriginalWidth = 0;
    OriginalHeight = 0;
    SetDpiX(attachedToImage ? 0 : settings.DefaultDPIX);
    SetDpiY(attachedToImage ? 0 : settings.DefaultDPIY);
    ImageIndex = 0;
    ImageCount = 0;
    FreeColorMap();
    NativePixelFormat = false;
    KeepSixteenBit = false;
    IsResource = false;
    GetThumbnail = false;
    GetMetaData = true;
    // Through the setter, so the JPEG and TIFF switches follow the general one.
    SetEnableAdjustOrientation(settings.DefaultEnableAdjustOrientation);
    TIFF_Orientation = 1;
    BMP_Version = qmBMP_BM3;
    BMP_Compression = qmBMP_UNCOMPRESSED;
    BMP_HandleTransparency = false;
    JPEG_Quality = settings.DefaultJPEGQuality;
    JPEG_ColorSpace = qmJPEG_YCbCr;
    JPEG_DCTMethod = qmJPEG_ISLOW;
    JPEG_CromaSubsampling = qmJPEG_HIGH;
    JPEG_OptimalHuffman = false;
    JPEG_Smooth = 0;
    JPEG_Progressive = false;
    JPEG_Scale = qmJPEG_FULLSIZE;
    JPEG_ScaleUsed = 1;
    JPEG_WarningTot = 0;
    JPEG_WarningCode = 0;
    PNG_Compression = 5;
    PNG_Filter = qmPNG_FILTER_NONE;
    PNG_Interlaced = false;
    PNG_Background = TRGB{};
    WebP_Quality = 80;
    WebP_Lossless = false;
    AVIF_Quality = 80;
    AVIF_Speed = 6;
    JXL_Quality = 80;
    JXL_Lossless = false;
    JXL_Effort = 7;
    GIF_Version = "GIF89a";
    GIF_ImageIndex = 0;
    GIF_ImageCount = 0;
    GIF_XPos = 0;
    GIF_YPos = 0;
    GIF_DelayTime = 0;
    GIF_FlagTranspColor = false;
    GIF_TranspColor = TRGB{};
    GIF_Interlaced = false;
    GIF_WinWidth = 0;
    GIF_WinHeight = 0;
    GIF_Background = TRGB{};
    GIF_Ratio = 0;
    GIF_Action = qmGIF_DrawBackground;
    GIF_RAWLoad = false;
    GIF_LZWCompFunc = DefGIF_LZWCompFunc;
    GIF_LZWDecompFunc = DefGIF_LZWDecompFunc;
    TIFF_Compression = qmTIFF_UNCOMPRESSED;
    TIFF_PhotometInterpret = qmTIFF_RGB;
    TIFF_ImageIndex = 0;
    TIFF_SubIndex = -1;
    TIFF_ImageCount = 0;
    TIFF_JPEGQuality = settings.DefaultJPEGQuality;
    TIFF_JPEGColorSpace = qmJPEG_YCbCr;
    TIFF_ZIPCompression = 1;
    TIFF_FillOrder = 1;
    TIFF_StripCount = 0;
    TIFF_ByteOrder = qmLittleEndian;
    TIFF_PlanarConf = 1;
    TIFF_BigTIFF = false;
    TIFF_PageNumber = -1;
    TIFF_PageCount = -1;
    TIFF_XPos = 0;
    TIFF_YPos = 0;
    TIFF_NewSubfileType = 0;
    TIFF_PhotoshopImageResources.clear();
    TIFF_PhotoshopImageSourceData.clear();
    TIFF_Normalize32fImages = true;
    TIFF_LZWCompFunc = DefTIFF_LZWCompFunc;
    TIFF_LZWDecompFunc = DefTIFF_LZWDecompFunc;
    ICO_ImageIndex = 0;
    ICO_Background = 0xFFFFFF;
    ICO_Sizes.fill(TQmICOSize{});
    ICO_BitCount.fill(0);
    // Only the first icon entry gets a bit count; the others stay 0.
    ICO_BitCount[0] = 8;
    ICO_Format = qmifICO;
    Metafile_RenderWidth = -1;
    Metafile_RenderHeight = -1;
    RAW_HalfSize = false;
    RAW_Gamma = 2.222;
    RAW_GammaToeSlope = 4.5;
    RAW_Bright = 1.0;
    RAW_AutoBright = true;
    RAW_Highlight = qmRAWHighlightClip;
    RAW_RedScale = 1.0;
    RAW_BlueScale = 1.0;
    RAW_Interpolation = qmRAWInterpolationLinear;
    RAW_QuickInterpolate = true;
    RAW_UseAutoWB = false;
    RAW_UseCameraWB = false;
    RAW_FourColorRGB = false;
    RAW_OutputColorSpace = qmrcsSRGB;
    RAW_UserWhiteBalance.fill(0);
    RAW_GetEmbeddedJpeg = false;
    RAW_EmbeddedJpegMinWidth = 800;
    RAW_EmbeddedJpegMinHeight = 800;
    PCX_Version = 5;
    PCX_Compression = qmPCX_RLE;
    PSD_LoadLayers = false;
    PSD_ReplaceLayers = true;
    PSD_HasMergedImage = true;
    PSD_LargeDocumentFormat = false;
    PSD_HasPremultipliedAlpha = false;
    PSD_SelectLayer = -1;
    PDF_PaperWidth = 595;
    PDF_PaperHeight = 842;
    PDF_PageMargin = 0;
    PDF_Compression = qmPDF_G4FAX;
    PDF_Title.clear();
    PDF_Author.clear();
    PDF_Subject.clear();
    PDF_Keywords.clear();
    PDF_Creator.clear();
    PDF_Producer.clear();
    PS_PaperWidth = 595;
    PS_PaperHeight = 842;
    PS_Compression = qmPS_G4FAX;
    PS_Title = "No Title";
}

// One value drives three fields; a later direct write to the JPEG or TIFF field makes them differ.
void TQmIOParams::SetEnableAdjustOrientation(bool enable) {
    fEnableAdjustOrientation = enable;
    JPEG_EnableAdjustOrientation = enable;
    TIFF_EnableAdjustOrientation = enable;
}

// The self-assignment guard matters because the copy overwrites fOwner before it is restored.
// Every other field, colour map and metadata included, comes from `source`, so a later
// SetDefaultParams reads the size of this record's own owner.
void TQmIOParams::Assign(const TQmIOParams& source) {
    if (this == &source) {
        return;
    }
    const TQmParamsOwner* owner = fOwner;
    *this = source;
    fOwner = owner;
}

void TQmIOParams::ResetInfo() {
    // Assigning a default to the EXIF base clears every EXIF field, EXIF_XResolution and
    // EXIF_YResolution included, while fDpiX and fDpiY keep their values.
    static_cast<TQmExifFields&>(*this) = TQmExifFields{};
    IPTC_Info.Clear();
    XMP_Info.clear();
    InputICCProfile.Clear();
    JPEG_MarkerList.clear();
    PNG_TextKeys.clear();
    PNG_TextValues.clear();
    GIF_Comments.clear();
    GIF_LoopCount = -1;
    TIFF_DocumentName.clear();
    TIFF_ImageDescription.clear();
    TIFF_PageName.clear();
    RAW_Camera.clear();
    WIC_CodecInfo = TQmWicCodecInfo{};
    PS_Title.clear();
}

// The value goes to both fields, so EXIF_XResolution follows the resolution set here; SetDpiY does
// the same for Y.
void TQmIOParams::SetDpiX(std::int32_t dpi) {
    fDpiX = dpi;
    EXIF_XResolution = dpi;
}

void TQmIOParams::SetDpiY(std::int32_t dpi) {
    fDpiY = dpi;
    EXIF_YResolution = dpi;
}

// Maps the pixel format to the sample layout a writer uses: qm8g gives 1 sample of 8 bits and also
// switches JPEG_ColorSpace to grey level, qm8p gives the same samples but leaves the colour space,
// qm32RGB gives 4 samples of 8 bits. Any unlisted format counts as 3 samples of 8 bits.
void TQmIOParams::UpdateBPSAndSPP(TQmPixelFormat format) {
    switch (format) {
        case qm1g:
            BitsPerSample = 1;
            SamplesPerPixel = 1;
            break;
        case qm8g:
            JPEG_ColorSpace = qmJPEG_GRAYLEV;
            [[fallthrough]];
        case qm8p:
            BitsPerSample = 8;
            SamplesPerPixel = 1;
            break;
        case qm16g:
            BitsPerSample = 16;
            SamplesPerPixel = 1;
            break;
        case qm32RGB:
            BitsPerSample = 8;
            SamplesPerPixel = 4;
            break;
        default:
            BitsPerSample = 8;
            SamplesPerPixel = 3;
            break;
    }
}

void TQmIOParams::FreeColorMap() {
    ColorMap.clear();
    // shrink_to_fit asks the vector to give back its memory too, not just drop the entries.
    ColorMap.shrink_to_fit();
    ColorMapCount = 0;
}

// The bitmap holds its record through a forward declaration; the record is made, copied and
// freed here, where it is complete.

void TQmIOParamsDeleter::operator()(TQmIOParams* params) const {
    delete params;
}

// Enabling twice keeps the existing record and its values; disabling destroys it, and a later
// enable starts from defaults.
void TQmBitmap::SetParamsEnabled(bool enabled) {
    if (enabled && !fIOParams) {
        fIOParams.reset(new TQmIOParams(static_cast<const TQmParamsOwner*>(this)));
    } else if (!enabled) {
        fIOParams.reset();
    }
}

// Expects ParamsEnabled: the record is dereferenced with no check for its absence.
void TQmBitmap::AssignParams(const TQmIOParams& source) {
    fIOParams->Assign(source);
}

}  // namespace quillmere
