#pragma once

#include <cstdint>
#include <span>

namespace quillmere {

/// Reverses the bit order inside every byte, in place: TIFF's FillOrder 2 stores the first
/// pixel (or code bit) of each byte in the least significant bit.
void ReverseBitOrder(std::span<std::uint8_t> bytes);

}  // namespace quillmere
