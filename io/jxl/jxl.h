#pragma once

#include <string>

#include "image/bitmap.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"
#include "io/writer_settings.h"

namespace quillmere {

/// Decodes the first frame of a JPEG XL file (a bare codestream or the container) from the
/// stream's position: 8-bit grey or true colour, with an alpha channel where the file has one;
/// 16-bit grey and RGB (qm16g, qm48RGB) with params.KeepSixteenBit where the file holds more than
/// 8 bits and no alpha. The decoder turns the image upright by the file's orientation, so the
/// EXIF orientation is reset. Fills the size, bits, samples, image count, the colour profile
/// (none for sRGB), EXIF and XMP. Failure sets progress.Aborting with its reason.
void ReadJXLStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                   const TProgressRec& progress);

/// Encodes the image as a JPEG XL file at the stream's position: at params.JXL_Quality (mapped to
/// the encoder's distance), or without loss with params.JXL_Lossless, at params.JXL_Effort;
/// 16-bit grey and RGB stay 16-bit, an alpha channel is kept. The colour profile of the params,
/// their EXIF fields and XMP packet go into the file. Raises EQmError when the encoder fails; a
/// short write raises as a failed write.
void WriteJXLStream(TQmStream& stream, const TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress);

/// Recompresses a JPEG file without loss as JPEG XL (the JPEG can be rebuilt from it byte for
/// byte), unless the settings ask for the pixels to be coded afresh. False, with nothing
/// written, where the settings or the file do not allow it (another format, a JPEG the encoder
/// cannot take).
bool TranscodeJPEGToJXL(const std::string& sourceFile, std::int32_t sourceType,
                        const TWriterSettings& settings, TQmStream& stream);

}  // namespace quillmere
