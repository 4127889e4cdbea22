#pragma once

#include <cstdint>

namespace quillmere {

/// Total physical memory in bytes, or 0 when the system does not tell.
std::uint64_t PhysicalMemoryBytes();

}  // namespace quillmere
