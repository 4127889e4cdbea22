#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "image/bitmap.h"
#include "io/load_failure.h"

namespace quillmere {

/// Which of the platform decoders read an image; the load dispatcher maps it to a file type.
enum class TQmDecoderIdentity { None, WebP, CameraRaw, Heif };

/// What a platform decoder tells about the image it delivered.
struct TQmDecodedImageInfo {
    TQmDecoderIdentity Decoder = TQmDecoderIdentity::None;
    /// Friendly name, author and version of the decoding library.
    std::string Name;
    std::string Author;
    std::string Version;
    std::int32_t FrameCount = 0;
    /// Size of the frame as the file stores it (before a preview replaced it).
    std::int32_t FrameWidth = 0;
    std::int32_t FrameHeight = 0;
    /// Resolution in dots per inch; 0 when the file records none.
    double DpiX = 0;
    double DpiY = 0;
    /// Why nothing was delivered, where the decoder knows (a declared size over a limit).
    TLoadFailure Failure;
};

/// Told the percentage of rows delivered (0 while the library is still decoding, between its
/// steps); answers false to cancel the decode.
using TQmDecodeProgress = std::function<bool(int percent)>;

enum class TQmSourceLayout { RGB, BGR, RGBA, BGRA };

/// Copies interleaved 8-bit rows into `out` as qm24RGB, with an alpha channel when `withAlpha`
/// and the layout has one; reports progress about 100 times. False when the image cannot be
/// allocated or the progress handler cancelled.
bool StoreDecodedRows(const std::uint8_t* pixels, std::int64_t stride, std::int32_t width,
                      std::int32_t height, TQmSourceLayout layout, bool withAlpha,
                      const TQmDecodeProgress& progress, TQmBitmap& out);

}  // namespace quillmere
