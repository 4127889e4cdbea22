/*
 * Parses the fixed headers of Windows and enhanced metafiles into the structs the player needs,
 * then reduces them to a common TQmMetafileInfo. ReadMetafileHeader tries the enhanced layout
 * first and falls back to the Windows one. Each parser resets its output, guards its reads with
 * HasAt checks against the buffer, and fails on a layout it does not recognise. Bounds come from
 * the placeable box, from the first window a plain file sets, or from the enhanced frame converted
 * to reference-device pixels. A result without a positive width and height is reset to the invalid
 * default.
 */
#include "io/metafile/metafile_header.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "io/byte_reader.h"

namespace quillmere {
namespace metafile {
namespace {

constexpr std::size_t PlaceableHeaderSize = 22;
constexpr std::size_t WmfHeaderSize = 18;
constexpr std::uint16_t WmfSetWindowOrg = 0x020B;
constexpr std::uint16_t WmfSetWindowExt = 0x020C;
constexpr std::size_t EmfMinHeaderSize = 88;
constexpr std::uint32_t EmrComment = 70;
constexpr std::uint32_t EmfPlusCommentId = 0x2B464D45;  // "EMF+"
constexpr std::uint16_t EmfPlusHeaderRecord = 0x4001;
// 96 pixels per inch expressed per millimetre (about 3.78). It is the fallback when a header's own
// resolution is missing or implausible.
constexpr double DefaultPixelsPerMm = 96.0 / 25.4;

/// Plain metafiles carry no size: the window that the first records set tells what the drawing
/// spans, and we take its extent as the picture's size in its own units.
bool FindInitialWindow(const TQmByteReader& file, std::size_t offset, TWmfHeader& header) {
    bool haveOrg = false;
    bool haveExt = false;
    double orgX = 0;
    double orgY = 0;
    double extX = 0;
    double extY = 0;
    // The walk ends at the first window extent; only the first origin seen before it counts.
    while (file.HasAt(offset, 6) && !haveExt) {
        // The size field counts 16-bit words, so it is doubled. Widening to 64 bits keeps the
        // product from overflowing for sizes near the 32-bit limit.
        const std::uint64_t bytes = std::uint64_t{file.U32At(offset)} * 2;
        const std::uint16_t function = file.U16At(offset + 4);
        // A record shorter than its own 6-byte prefix would not advance the offset. Such a record,
        // one that runs past the buffer, or one with function 0 stops the walk.
        if (bytes < 6 || !file.HasAt(offset, bytes) || function == 0) {
            break;
        }
        if (bytes >= 10 && (function == WmfSetWindowOrg || function == WmfSetWindowExt)) {
            // The parameters come in reverse order: y before x, each a signed 16-bit word.
            const double y = static_cast<std::int16_t>(file.U16At(offset + 6));
            const double x = static_cast<std::int16_t>(file.U16At(offset + 8));
            if (function == WmfSetWindowOrg && !haveOrg) {
                orgX = x;
                orgY = y;
                haveOrg = true;
            } else if (function == WmfSetWindowExt) {
                extX = x;
                extY = y;
                haveExt = true;
            }
        }
        offset += static_cast<std::size_t>(bytes);
    }
    // Without an extent, or with a zero one, there is no area to draw.
    if (!haveExt || extX == 0 || extY == 0) {
        return false;
    }
    // A negative extent is put in order: origin 100 with extent -50 gives the span 50 ... 100.
    header.fLeft = std::min(orgX, orgX + extX);
    header.fRight = std::max(orgX, orgX + extX);
    header.fTop = std::min(orgY, orgY + extY);
    header.fBottom = std::max(orgY, orgY + extY);
    return true;
}

// Pixels divided by millimetres; the test !(millimetres > 0) also catches NaN. For example, 1920
// pixels over 508 mm gives about 3.78. Ratios outside 0.001 ... 100000 fall back to the default.
double SanePixelsPerMm(std::int32_t pixels, double millimetres) {
    if (pixels <= 0 || !(millimetres > 0)) {
        return DefaultPixelsPerMm;
    }
    const double perMm = pixels / millimetres;
    return perMm > 1e-3 && perMm < 1e5 ? perMm : DefaultPixelsPerMm;
}

// Rounds to the nearest int32 after clamping to ±INT32_MAX, so the cast cannot overflow. NaN and
// infinities give 0.
std::int32_t ClampToInt(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    const double limit = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::lround(std::clamp(value, -limit, limit)));
}

}  // namespace

// Returns true only when the resulting rectangle has a positive width and height.
bool ParseWmfHeader(const std::uint8_t* data, std::size_t size, TWmfHeader& header) {
    header = TWmfHeader{};
    const TQmByteReader file(data, size);
    std::size_t offset = 0;
    if (file.HasAt(0, 4) && file.U32At(0) == PlaceableKey) {
        // A placeable file must also hold the 18-byte standard header after its 22-byte prefix.
        if (!file.HasAt(0, PlaceableHeaderSize + WmfHeaderSize)) {
            return false;
        }
        // The box is four signed 16-bit words at offsets 6 to 12. Reversed corners are put in
        // order, so a span from 100 to 20 becomes 20 ... 100.
        double left = static_cast<std::int16_t>(file.U16At(6));
        double top = static_cast<std::int16_t>(file.U16At(8));
        double right = static_cast<std::int16_t>(file.U16At(10));
        double bottom = static_cast<std::int16_t>(file.U16At(12));
        if (right < left) {
            std::swap(left, right);
        }
        if (bottom < top) {
            std::swap(top, bottom);
        }
        header.fPlaceable = true;
        header.fLeft = left;
        header.fTop = top;
        header.fRight = right;
        header.fBottom = bottom;
        // Units per inch are read from offset 14. A value of 0 is kept and is later read as
        // unknown.
        header.fUnitsPerInch = file.U16At(14);
        offset = PlaceableHeaderSize;
    }
    if (!file.HasAt(offset, WmfHeaderSize)) {
        return false;
    }
    const std::uint16_t type = file.U16At(offset);
    const std::uint16_t headerWords = file.U16At(offset + 2);
    // Type 1 or 2 and a header length of 9 words are required. This matches the format sniffer's
    // test, without its version check.
    if ((type != 1 && type != 2) || headerWords != WmfHeaderSize / 2) {
        return false;
    }
    // The object count is read from offset 10. Records start right after the 18-byte header.
    header.fObjectCount = file.U16At(offset + 10);
    header.fRecordsOffset = offset + WmfHeaderSize;
    // Only plain files need the window scan, because placeable ones already have their box.
    if (!header.fPlaceable && !FindInitialWindow(file, header.fRecordsOffset, header)) {
        return false;
    }
    return header.fRight > header.fLeft && header.fBottom > header.fTop;
}

bool ParseEmfHeader(const std::uint8_t* data, std::size_t size, TEmfHeader& header) {
    header = TEmfHeader{};
    const TQmByteReader file(data, size);
    // The first record must be type 1, with at least 88 bytes present and the signature at offset
    // 40.
    if (!file.HasAt(0, EmfMinHeaderSize) || file.U32At(0) != 1 || file.U32At(40) != EmfSignature) {
        return false;
    }
    const std::uint32_t headerSize = file.U32At(4);
    // The declared header size must lie between the minimum and the buffer length. It also marks
    // where the next record starts.
    if (headerSize < EmfMinHeaderSize || headerSize > size) {
        return false;
    }
    header.fHeaderSize = headerSize;
    header.fHandleCount = file.U16At(56);

    // The reference device's size, in pixels at offsets 72 and 76 and in millimetres at 80 and 84.
    const std::int32_t devicePxX = file.I32At(72);
    const std::int32_t devicePxY = file.I32At(76);
    double mmX = file.I32At(80);
    double mmY = file.I32At(84);
    // The micrometre sizes, when the header is long enough to hold them, are the precise ones.
    if (headerSize >= 108 && file.I32At(100) > 0 && file.I32At(104) > 0) {
        mmX = file.I32At(100) / 1000.0;
        mmY = file.I32At(104) / 1000.0;
    }
    header.fPixelsPerMmX = SanePixelsPerMm(devicePxX, mmX);
    header.fPixelsPerMmY = SanePixelsPerMm(devicePxY, mmY);

    const double boundsLeft = file.I32At(8);
    const double boundsTop = file.I32At(12);
    const double boundsRight = file.I32At(16);
    const double boundsBottom = file.I32At(20);
    const double frameLeft = file.I32At(24);
    const double frameTop = file.I32At(28);
    const double frameRight = file.I32At(32);
    const double frameBottom = file.I32At(36);
    // A non-empty frame wins. For example, a frame of 0 ... 21000 hundredths of a millimetre at
    // 3.78 px/mm gives 0 ... about 794 pixels.
    if (frameRight > frameLeft && frameBottom > frameTop) {
        // The frame is in hundredths of a millimetre.
        header.fLeft = frameLeft * header.fPixelsPerMmX / 100.0;
        header.fTop = frameTop * header.fPixelsPerMmY / 100.0;
        header.fRight = frameRight * header.fPixelsPerMmX / 100.0;
        header.fBottom = frameBottom * header.fPixelsPerMmY / 100.0;
    } else if (boundsRight >= boundsLeft && boundsBottom >= boundsTop) {
        // Some writers leave the frame empty; the device bounds are inclusive on both sides.
        header.fLeft = boundsLeft;
        header.fTop = boundsTop;
        // Adding 1 turns the inclusive bounds into a half-open box: bounds 0 ... 99 give a width
        // of 100.
        header.fRight = boundsRight + 1;
        header.fBottom = boundsBottom + 1;
    } else {
        // When both rectangles are inverted, nothing gives the picture a size.
        return false;
    }

    // EMF+ files announce themselves in a comment record right after the header.
    const std::size_t next = headerSize;
    // The comment identifier is read at +12, the EMF+ record type at +16 and its flags at +18. Bit
    // 0 of the flags sets fEmfPlusDual.
    if (file.HasAt(next, 20) && file.U32At(next) == EmrComment &&
        file.U32At(next + 12) == EmfPlusCommentId && file.U16At(next + 16) == EmfPlusHeaderRecord) {
        header.fEmfPlus = true;
        header.fEmfPlusDual = (file.U16At(next + 18) & 1) != 0;
    }
    return true;
}

}  // namespace metafile

TQmMetafileInfo ReadMetafileHeader(const std::uint8_t* data, std::size_t size) {
    TQmMetafileInfo info;
    // Null data returns the invalid default.
    if (data == nullptr) {
        return info;
    }
    metafile::TEmfHeader emf;
    metafile::TWmfHeader wmf;
    // The enhanced layout is tried first; a buffer that fails it is retried as a Windows metafile.
    if (metafile::ParseEmfHeader(data, size, emf)) {
        // No EMF+ marks a plain EMF; otherwise the dual flag chooses between the dual and the
        // EMF+-only kinds.
        info.fType = !emf.fEmfPlus ? qmmtEmf : emf.fEmfPlusDual ? qmmtEmfPlusDual : qmmtEmfPlusOnly;
        // Pixels per millimetre are turned back into dots per inch: 3.78 × 25.4 ≈ 96.
        info.fDpiX = emf.fPixelsPerMmX * 25.4;
        info.fDpiY = emf.fPixelsPerMmY * 25.4;
        info.fX = metafile::ClampToInt(emf.fLeft);
        info.fY = metafile::ClampToInt(emf.fTop);
        info.fWidth = metafile::ClampToInt(emf.fRight - emf.fLeft);
        info.fHeight = metafile::ClampToInt(emf.fBottom - emf.fTop);
    } else if (metafile::ParseWmfHeader(data, size, wmf)) {
        info.fType = wmf.fPlaceable ? qmmtWmfPlaceable : qmmtWmf;
        // A placeable file with 1440 units per inch reports 1440 dpi, with its box in those units.
        // Plain files, and placeable ones with 0, report 96.
        const double dpi = wmf.fUnitsPerInch > 0 ? wmf.fUnitsPerInch : 96.0;
        info.fDpiX = dpi;
        info.fDpiY = dpi;
        info.fX = metafile::ClampToInt(wmf.fLeft);
        info.fY = metafile::ClampToInt(wmf.fTop);
        info.fWidth = metafile::ClampToInt(wmf.fRight - wmf.fLeft);
        info.fHeight = metafile::ClampToInt(wmf.fBottom - wmf.fTop);
    }
    // Any kind whose size rounds to zero or below is reported as invalid, which also resets the
    // type and dpi.
    if (info.fWidth <= 0 || info.fHeight <= 0) {
        info = TQmMetafileInfo{};
    }
    return info;
}

}  // namespace quillmere
