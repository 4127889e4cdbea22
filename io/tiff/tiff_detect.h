#pragma once

#include "io/format_record.h"
#include "io/stream.h"

namespace quillmere {

/// How a file with a TIFF structure is recognised: as a TIFF image, as a camera raw file (a
/// camera maker's signature in its header), as one whose first directory shows camera raw traits
/// (left to the camera raw decoder), or as no TIFF at all.
enum class TTiffVerdict { NotTiff, Tiff, CameraRaw, RawTraits };

TTiffVerdict ClassifyTiff(TQmStream& stream, const TFormatHead& head);

/// An HD Photo file: a little-endian TIFF-like header of its own magic number with the
/// format's own tags in the first directory.
bool IsHDPhoto(TQmStream& stream);

/// Signatures of camera makers in the first bytes of a file.
bool HasCameraMakerSignature(const TFormatHead& head);

}  // namespace quillmere
