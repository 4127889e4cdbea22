#pragma once

#include <cstdint>
#include <vector>

namespace quillmere {

/// One application or comment segment of a JPEG file: the marker code (0xE0 to 0xEF, or 0xFE)
/// and the payload without the marker and without the two length bytes.
struct TQmMarker {
    std::uint8_t Marker = 0;
    std::vector<std::uint8_t> Data;
};

/// The segments a JPEG reader kept and a JPEG writer writes again, in file order.
using TQmMarkerList = std::vector<TQmMarker>;

/// IPTC records (the "IPTC-NAA" data of a Photoshop image-resource block), carried unchanged from
/// the file that held them.
struct TQmIPTCList {
    std::vector<std::uint8_t> Records;
    /// Set by a caller that edited the records: writers then encode them afresh instead of
    /// copying the segment they came in.
    bool UserChanged = false;

    bool IsEmpty() const { return Records.empty(); }
    void Clear() {
        Records.clear();
        UserChanged = false;
    }
};

}  // namespace quillmere
