#pragma once

#include <cstdint>
#include <vector>

namespace quillmere {

/// Appends one row of palette indices (one per byte; 0 to 15 for four bits) to `out` as BMP
/// run-length codes, ending with the end-of-line code 0, 0.
void EncodeRLERow(const std::vector<std::uint8_t>& indices, bool fourBit,
                  std::vector<std::uint8_t>& out);

}  // namespace quillmere
