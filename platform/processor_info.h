#pragma once

#include <cstdint>

namespace quillmere {

/// Number of physical processor cores (hyper-threads of one core count once), determined on
/// first use and kept; 1 when the system does not tell.
std::int32_t ProcessorCoreCount();

}  // namespace quillmere
