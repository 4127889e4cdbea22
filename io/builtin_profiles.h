#pragma once

#include <cstdint>
#include <span>

namespace quillmere {

/// The built-in profile for images whose EXIF data says they are in the Adobe RGB (1998)
/// colour space (interoperability index "R03"): a free profile compatible with it, embedded
/// when the program is built.
std::span<const std::uint8_t> AdobeRGBCompatibleProfile();

}  // namespace quillmere
