#pragma once

#include <cstdint>

namespace quillmere {

/// The standard 8 x 8 ordered-dither (Bayer) matrix, values 0 to 63, indexed [x mod 8][y mod 8]:
/// any run of thresholds in it is spread as evenly over the square as a run can be, so a level
/// between two output levels becomes a fine, even pattern.
inline constexpr std::uint8_t QmBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

}  // namespace quillmere
