#pragma once

#include <cstdint>

namespace quillmere {

/// File type numbers. They are stored with parameters and settings, so they never change.
enum TQmFileType : std::int32_t {
    qmftNone = 0,
    qmftTIFF = 1,
    qmftGIF = 2,
    qmftJPEG = 3,
    qmftPCX = 4,
    qmftBMP = 5,
    qmftICO = 6,
    qmftCUR = 7,
    qmftPNG = 8,
    qmftWMF = 9,
    qmftEMF = 10,
    qmftTGA = 11,
    qmftPXM = 12,
    qmftJP2 = 13,
    qmftJ2K = 14,
    qmftAVI = 15,
    qmftWBMP = 16,
    qmftPS = 17,
    qmftPDF = 18,
    qmftDCX = 19,
    qmftRAW = 20,
    qmftBMPRAW = 21,
    qmftWMV = 22,
    qmftMPEG = 23,
    qmftPSD = 24,
    qmftQVF = 25,
    qmftLYR = 26,
    qmftALL = 27,
    qmftDICOM = 28,
    qmftHDP = 29,
    qmftSVG = 31,
    qmftDDS = 32,
    qmftHEIF = 33,
    qmftWEBP = 34,
    /// AVIF written by this program; read through the platform decoders like HEIF.
    qmftAVIF = 35,
    qmftJXL = 36,
    qmftOtherPlatform = 99
};

}  // namespace quillmere
