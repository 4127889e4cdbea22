#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/color.h"
#include "image/pixel_format.h"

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

/// The parameters of one image file: readers fill it, writers obey it. This holds the fields that
/// every format shares.
class TQmIOParams {
  public:
    explicit TQmIOParams(const TQmParamsOwner* owner = nullptr);

    /// Every field back to its default; the palette is freed.
    void SetDefaultParams();
    void Assign(const TQmIOParams& source);
    /// BitsPerSample and SamplesPerPixel that a file of this pixel format has.
    void UpdateBPSAndSPP(TQmPixelFormat format);
    void FreeColorMap();

    std::string FileName;
    std::int32_t FileType = 0;
    std::int32_t BitsPerSample = 8;
    std::int32_t SamplesPerPixel = 3;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t OriginalWidth = 0;
    std::int32_t OriginalHeight = 0;
    std::int32_t DpiX = 0;
    std::int32_t DpiY = 0;
    std::int32_t ImageIndex = 0;
    std::int32_t ImageCount = 0;
    std::vector<TRGB> ColorMap;
    std::int32_t ColorMapCount = 0;
    bool NativePixelFormat = false;
    bool IsResource = false;
    bool GetThumbnail = false;
    bool GetMetaData = true;
    bool EnableAdjustOrientation = false;
    std::int32_t EXIF_Orientation = 1;
    std::int32_t TIFF_Orientation = 1;

  private:
    const TQmParamsOwner* fOwner;
};

}  // namespace quillmere
