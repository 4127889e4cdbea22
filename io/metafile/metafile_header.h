#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmere {

/// The kinds of metafile, numbered as the import reports them.
enum TQmMetafileType : std::int32_t {
    qmmtInvalid = 0,       // not a metafile we can play
    qmmtWmf = 1,           // Windows metafile without a placeable header
    qmmtWmfPlaceable = 2,  // Windows metafile with a placeable header
    qmmtEmf = 3,           // enhanced metafile
    qmmtEmfPlusOnly = 4,   // enhanced metafile whose drawing is in EMF+ records only
    qmmtEmfPlusDual = 5    // enhanced metafile with both EMF+ and EMF records
};

/// What the header of a metafile says: its kind, its bounds in pixels and the resolution those
/// pixels are counted at. A type of qmmtInvalid (and a zero size) means the data is no metafile
/// that can be played.
struct TQmMetafileInfo {
    TQmMetafileType fType = qmmtInvalid;
    std::int32_t fX = 0;
    std::int32_t fY = 0;
    std::int32_t fWidth = 0;
    std::int32_t fHeight = 0;
    double fDpiX = 0;
    double fDpiY = 0;

    bool IsWmf() const { return fType == qmmtWmf || fType == qmmtWmfPlaceable; }
    bool IsEmf() const { return fType == qmmtEmf; }
    bool IsEmfPlus() const { return fType > qmmtEmf; }
    bool IsEmfPlusDual() const { return fType == qmmtEmfPlusDual; }
};

/// Reads the header of a placeable or plain Windows metafile or of an enhanced metafile.
/// Placeable files give their bounding box in their own units (counted at their units per inch);
/// plain files the first window they set; enhanced files their frame at the reference device's
/// resolution.
TQmMetafileInfo ReadMetafileHeader(const std::uint8_t* data, std::size_t size);

namespace metafile {

/// The parts of a Windows metafile header that playing it needs.
struct TWmfHeader {
    bool fPlaceable = false;
    std::size_t fRecordsOffset = 0;  // first record after the 18-byte header
    std::uint16_t fObjectCount = 0;
    // The logical rectangle that fills the picture, and its units per inch (0 when unknown).
    double fLeft = 0;
    double fTop = 0;
    double fRight = 0;
    double fBottom = 0;
    double fUnitsPerInch = 0;
};

/// The parts of an enhanced metafile header that playing it needs.
struct TEmfHeader {
    std::size_t fHeaderSize = 0;
    std::uint16_t fHandleCount = 0;
    bool fEmfPlus = false;
    bool fEmfPlusDual = false;
    // Reference device pixels per millimetre.
    double fPixelsPerMmX = 0;
    double fPixelsPerMmY = 0;
    // The picture frame in reference device pixels.
    double fLeft = 0;
    double fTop = 0;
    double fRight = 0;
    double fBottom = 0;
};

bool ParseWmfHeader(const std::uint8_t* data, std::size_t size, TWmfHeader& header);
bool ParseEmfHeader(const std::uint8_t* data, std::size_t size, TEmfHeader& header);

inline constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
inline constexpr std::uint32_t EmfSignature = 0x464D4520;  // " EMF"

}  // namespace metafile
}  // namespace quillmere
