#pragma once

#include <cstdint>
#include <vector>

#include "io/exif_fields.h"
#include "io/stream.h"
#include "io/tiff/tiff_ifd.h"

namespace quillmere {

/// Fills the EXIF fields from the main directory `main` (already read) and the EXIF, GPS and
/// interoperability directories it points to. A directory that cannot be read, or one reached a
/// second time, is skipped: a damaged EXIF block loses fields, never the image.
void ReadExifDirectories(TQmTIFFIFDReader& main, TQmStream& stream, std::int64_t base,
                         const TQmTIFFHeader& header, TQmExifFields& fields);

/// Decodes an EXIF block (a TIFF stream, as stored after the "Exif" header of a JPEG segment)
/// into the fields, with the thumbnail of the second directory. False, leaving the fields
/// untouched, when the data holds no readable main directory.
bool ReadExifBlock(const std::vector<std::uint8_t>& tiffData, TQmExifFields& fields);

/// Encodes the fields as a little-endian TIFF stream: the main directory pointing to the EXIF
/// directory, which points to the GPS and interoperability directories, and, with
/// `withThumbnail` and a thumbnail present, a second directory holding it as old-style JPEG.
std::vector<std::uint8_t> WriteExifBlock(const TQmExifFields& fields, bool withThumbnail);

}  // namespace quillmere
