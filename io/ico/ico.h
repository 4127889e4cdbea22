#pragma once

#include "image/bitmap.h"
#include "io/io_params.h"
#include "io/progress.h"
#include "io/stream.h"

namespace quillmere {

/// Decodes entry params.ICO_ImageIndex of the icon file at the stream's position into `bitmap`
/// and fills `params` (ImageCount, ICO_Sizes, ICO_BitCount, ICO_Format, resolution). A file that
/// is really a BMP is read as one; entries holding a PNG stream go through the PNG reader.
/// Transparency becomes an alpha channel. Failure sets progress.Aborting; with
/// NativePixelFormat on, an entry of an odd bit count raises EQmError "Unsupported pixel format".
void ReadICOStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                   const TProgressRec& progress);

}  // namespace quillmere
