#include "io/io_params.h"

#include "image/global_settings.h"

namespace quillmere {

TQmIOParams::TQmIOParams(const TQmParamsOwner* owner) : fOwner(owner) {
    SetDefaultParams();
}

void TQmIOParams::SetDefaultParams() {
    const TQmGlobalSettings& settings = QmGlobalSettings();
    const bool attachedToImage = fOwner != nullptr && fOwner->OwnerIsImage();
    ResetInfo();
    FileName.clear();
    FileType = 0;
    BitsPerSample = 8;
    SamplesPerPixel = 3;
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
    IsResource = false;
    GetThumbnail = false;
    GetMetaData = true;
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

void TQmIOParams::SetEnableAdjustOrientation(bool enable) {
    fEnableAdjustOrientation = enable;
    JPEG_EnableAdjustOrientation = enable;
}

void TQmIOParams::Assign(const TQmIOParams& source) {
    if (this == &source) {
        return;
    }
    const TQmParamsOwner* owner = fOwner;
    *this = source;
    fOwner = owner;
}

void TQmIOParams::ResetInfo() {
    static_cast<TQmExifFields&>(*this) = TQmExifFields{};
    IPTC_Info.Clear();
    XMP_Info.clear();
    InputICCProfile.Clear();
    JPEG_MarkerList.clear();
    PNG_TextKeys.clear();
    PNG_TextValues.clear();
    PS_Title.clear();
}

void TQmIOParams::SetDpiX(std::int32_t dpi) {
    fDpiX = dpi;
    EXIF_XResolution = dpi;
}

void TQmIOParams::SetDpiY(std::int32_t dpi) {
    fDpiY = dpi;
    EXIF_YResolution = dpi;
}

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
    ColorMap.shrink_to_fit();
    ColorMapCount = 0;
}

}  // namespace quillmere
