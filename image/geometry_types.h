#pragma once

#include <cstdint>

namespace quillmere {

/// How Resample filters. The ordinals are stored in settings and must not change.
enum TResampleFilter : std::uint8_t {
    rfNone = 0,                 // nearest pixel by truncation, any format kept
    rfTriangle = 1,             // separable kernels, support in brackets: (1)
    rfHermite = 2,              // (1)
    rfBell = 3,                 // (1.5)
    rfBSpline = 4,              // (2)
    rfLanczos3 = 5,             // (3)
    rfMitchell = 6,             // (2)
    rfNearest = 7,              // (1) box
    rfLinear = 8,               // (1)
    rfFastLinear = 9,           // one-pass linear enlarge / box reduce: previews and the default
    rfBilinear = 10,            // interpolation for qm8g, qm16g, qm24RGB, qm32RGB, qm48RGB
    rfBicubic = 11,             // likewise
    rfProjectBW = 12,           // black-and-white projection, black wins
    rfProjectWB = 13,           // white wins
    rfWICNearestNeighbor = 14,  // the platform scalers, served by our own filters
    rfWICLinear = 15,
    rfWICCubic = 16,
    rfWICFant = 17
};

/// Where the old content sits in a canvas Resize.
enum TQmHAlign { qmhLeft = 0, qmhCenter = 1, qmhRight = 2 };
enum TQmVAlign { qmvTop = 0, qmvCenter = 1, qmvBottom = 2 };

/// Flip direction: fdHorizontal exchanges left and right, fdVertical top and bottom.
enum TFlipDir { fdHorizontal = 0, fdVertical = 1, fdNone = 2 };

/// Turns that move pixels exactly, without arithmetic.
enum TQmTurn {
    qmTurnCounterClockwise,  // output (x', y') = source (W - 1 - y', x')
    qmTurnClockwise,         // output (x', y') = source (y', H - 1 - x')
    qmTurnHalf               // output (x', y') = source (W - 1 - x', H - 1 - y')
};

/// Resampling used by rotation.
enum TQmAntialiasMode { qmrNone = 0, qmrFast = 1, qmrBilinear = 2, qmrBicubic = 3 };

}  // namespace quillmere
