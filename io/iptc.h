#pragma once

#include <cstdint>
#include <vector>

namespace quillmere {

/// The IPTC records inside a Photoshop image-resource block (the payload of a JPEG APP13
/// segment, "Photoshop 3.0" followed by 8BIM resources): the data of resource 0x0404. False when
/// the block holds none or is not such a block.
bool DecodeIPTCResource(const std::vector<std::uint8_t>& block, std::vector<std::uint8_t>& records);

/// A Photoshop image-resource block, as stored in APP13, holding only the IPTC records.
std::vector<std::uint8_t> EncodeIPTCResource(const std::vector<std::uint8_t>& records);

}  // namespace quillmere
