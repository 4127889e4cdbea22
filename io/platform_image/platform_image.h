#pragma once

#include <cstdint>

#include "image/bitmap.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"
#include "io/decoders/decoded_image.h"

namespace quillmere {

/// The file type a platform decoder's images are recorded as: camera raw 20, WebP 34, HEIF 33,
/// none 0.
std::int32_t FileTypeOfDecoder(TQmDecoderIdentity decoder);

/// The file type the platform decoders recognise in the stream's content (position restored):
/// WebP and HEIF by their signatures, camera raw when LibRaw accepts the data; 0 for none.
/// `cameraRaw` asks only about camera raw data, else only about the other kinds.
std::int32_t DetectPlatformImage(TQmStream& stream, bool cameraRaw);

/// Decodes image params.ImageIndex of the stream with the platform decoder its content calls
/// for, and fills the parameters: ImageCount, WIC_CodecInfo, FileType (by the decoder), sizes,
/// and for camera raw files RAW_Camera and the EXIF fields of the shot. With
/// RAW_GetEmbeddedJpeg a camera's embedded preview of at least RAW_EmbeddedJpegMinWidth x
/// RAW_EmbeddedJpegMinHeight is delivered instead. Failure sets progress.Aborting.
void ReadPlatformImage(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                       const TProgressRec& progress);

}  // namespace quillmere
