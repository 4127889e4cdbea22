#include "io/io_params.h"

#include "image/global_settings.h"

namespace quillmere {

TQmIOParams::TQmIOParams(const TQmParamsOwner* owner) : fOwner(owner) {
    SetDefaultParams();
}

void TQmIOParams::SetDefaultParams() {
    const TQmGlobalSettings& settings = QmGlobalSettings();
    const bool attachedToImage = fOwner != nullptr && fOwner->OwnerIsImage();
    FileName.clear();
    FileType = 0;
    BitsPerSample = 8;
    SamplesPerPixel = 3;
    Width = fOwner != nullptr ? fOwner->OwnerWidth() : 0;
    Height = fOwner != nullptr ? fOwner->OwnerHeight() : 0;
    OriginalWidth = 0;
    OriginalHeight = 0;
    DpiX = attachedToImage ? 0 : settings.DefaultDPIX;
    DpiY = attachedToImage ? 0 : settings.DefaultDPIY;
    ImageIndex = 0;
    ImageCount = 0;
    FreeColorMap();
    NativePixelFormat = false;
    IsResource = false;
    GetThumbnail = false;
    GetMetaData = true;
    EnableAdjustOrientation = false;
    EXIF_Orientation = 1;
    TIFF_Orientation = 1;
}

void TQmIOParams::Assign(const TQmIOParams& source) {
    if (this == &source) {
        return;
    }
    const TQmParamsOwner* owner = fOwner;
    *this = source;
    fOwner = owner;
}

void TQmIOParams::UpdateBPSAndSPP(TQmPixelFormat format) {
    switch (format) {
        case qm1g:
            BitsPerSample = 1;
            SamplesPerPixel = 1;
            break;
        case qm8p:
        case qm8g:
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
