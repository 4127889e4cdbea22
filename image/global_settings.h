#pragma once

#include <cstdint>
#include <string>

#include "image/geometry_types.h"

namespace quillmere {

/// Who decodes a kind of image. There is no external imaging library: automatic and native
/// choices resolve to the platform decoders.
enum TQmImagingEngine { qmenAuto = 0, qmenNative, qmenDLL, qmenWIC, qmenLegacy };

/// Defaults of the image library, read throughout and never changed by the program itself.
/// Tests and the command line may adjust them before any image exists.
struct TQmGlobalSettings {
    /// Initial MinFileSize of each new image; negative means "from the physical memory".
    std::int64_t DefMinFileSize = -1;
    /// Memory storage may be split into fragments when one block cannot be had.
    bool AutoFragmentBitmap = true;
    /// Storage may fall back to a temporary file when memory cannot be had.
    bool AutoLocateOnDisk = true;
    /// Folder of temporary storage files; empty means the system temporary folder.
    std::string DefTempPath;

    /// Weights, in percent, of red, green and blue in a grey value.
    std::int32_t RedToGrayCoef = 21;
    std::int32_t GreenToGrayCoef = 71;
    std::int32_t BlueToGrayCoef = 8;

    /// CMYK conversions go through colour profiles when one is available.
    bool UseCMYKProfile = true;
    /// ICC profile of the CMYK press that CMYK pixels are meant for. Empty (the default), or a
    /// file that cannot be used as a CMYK profile, means the plain formula conversion.
    std::string CMYKProfilePath;

    /// Palette choice of colour reduction: -1 automatic (variance split below 128 colours,
    /// neural network from 128 on), 0 always the neural network, 1 always the variance split.
    std::int32_t ColorReductionAlgorithm = -1;
    /// Neural-network palette quality 0 (fastest) to 100 (every pixel sampled); -1 chooses the
    /// sampling from the image size.
    std::int32_t ColorReductionQuality = -1;

    /// Resolution assumed for images whose file records none.
    std::int32_t DefaultDPIX = 300;
    std::int32_t DefaultDPIY = 300;

    /// Readers turn images upright by their orientation tag unless the caller asks otherwise.
    bool DefaultEnableAdjustOrientation = false;
    /// JPEG quality of a fresh parameter record.
    std::int32_t DefaultJPEGQuality = 80;
    /// Whether the BMP writer derives BitsPerSample and SamplesPerPixel from the pixel format
    /// itself instead of taking them from the parameters.
    bool AutoSetBitDepth = false;
    /// Extensions, each "*.EXT" and separated by ";", that the platform decoders read and the
    /// format registry does not list; they load as file type 99. "-" also turns off asking the
    /// platform decoders during content detection.
    std::string WICFileTypes;

    /// The pixel budget: the most pixels an image that a reader makes may have. Every frame,
    /// page, tile grid and canvas a file declares is held to it before anything is allocated;
    /// the default, 16384 x 16384, already takes 768 MiB in 24 bits.
    std::int64_t MaxImagePixels = std::int64_t{1} << 28;

    /// Most worker threads any one operation starts.
    std::int32_t MaxThreads = 4;

    /// Filter used where a requested one does not apply (bilinear or bicubic interpolation of a
    /// format they do not handle).
    TResampleFilter DefaultResampleFilter = rfFastLinear;
    /// Largest width or height, in pixels, of a rendered metafile.
    std::int32_t MaxImageEMFSize = 8000;
    /// Largest pixel count of a rendered metafile.
    std::int64_t MaxImageEMFMatrixSize = 64000000;

    /// Requested camera raw engine.
    TQmImagingEngine CameraRawEngine = qmenAuto;
    /// The engine that decodes camera raw files: the platform decoders for automatic and native
    /// requests, any other request as it stands. Without an external library the answer never
    /// changes, so there is nothing to cache and `recheck` changes nothing.
    TQmImagingEngine ActiveCameraRawEngine(bool /*recheck*/ = false) const {
        return CameraRawEngine == qmenAuto || CameraRawEngine == qmenNative ? qmenWIC
                                                                            : CameraRawEngine;
    }
};

/// The one settings object, created on first use. It is read without a lock by every thread
/// that decodes or resamples (the window's run and thumbnail workers among them), so it may only
/// be changed before the first such thread starts.
inline TQmGlobalSettings& QmGlobalSettings() {
    static TQmGlobalSettings settings;
    return settings;
}

}  // namespace quillmere
