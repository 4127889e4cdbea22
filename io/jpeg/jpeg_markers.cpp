/*
 * Recognises EXIF, XMP and ICC application segments by their leading bytes, splits an ICC profile
 * into numbered APP2 chunks and joins such chunks back into one profile, and orders a segment list
 * by marker code. IsICCSegment's length test guarantees the sequence and count bytes that
 * AssembleICCProfile and SortMarkers read, so no ICC chunk is indexed past its end.
 */
#include "io/jpeg/jpeg_markers.h"

#include <algorithm>
#include <cstring>

namespace quillmere {

namespace {

constexpr std::uint8_t ExifBytes[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char XMPText[] = "http://ns.adobe.com/xap/1.0/";
constexpr char ICCText[] = "ICC_PROFILE";
// "ICC_PROFILE", 0, sequence number, count.
constexpr std::size_t ICCHeaderBytes = sizeof ICCText + 2;
// Readers recognise an XMP segment by its first 24 bytes, so that slightly different versions
// of the identifier still count.
constexpr std::size_t XMPMatchBytes = 24;

bool StartsWith(const TQmMarker& marker, const void* prefix, std::size_t bytes) {
    return marker.Data.size() >= bytes && std::memcmp(marker.Data.data(), prefix, bytes) == 0;
}

}  // namespace

std::span<const std::uint8_t> ExifHeader() {
    return ExifBytes;
}

std::span<const std::uint8_t> XMPIdentifier() {
    // sizeof counts the terminating zero, so readers skip it along with the identifier.
    return {reinterpret_cast<const std::uint8_t*>(XMPText), sizeof XMPText};
}

bool IsExifSegment(const TQmMarker& marker) {
    return marker.Marker == MarkerAPP1 && StartsWith(marker, ExifBytes, sizeof ExifBytes);
}

bool IsXMPSegment(const TQmMarker& marker) {
    // At least 30 bytes means at least one byte follows the 29-byte identifier, even though only
    // its first 24 bytes are compared.
    return marker.Marker == MarkerAPP1 && marker.Data.size() >= 30 &&
           StartsWith(marker, XMPText, XMPMatchBytes);
}

bool IsICCSegment(const TQmMarker& marker) {
    // At least 14 bytes, so the sequence and count bytes exist even for an empty chunk; the
    // comparison includes the identifier's zero.
    return marker.Marker == MarkerAPP2 && marker.Data.size() > ICCHeaderBytes - 1 &&
           StartsWith(marker, ICCText, sizeof ICCText);
}

bool IsValidICCProfile(const std::vector<std::uint8_t>& profile) {
    // 132 is the 128-byte ICC header plus its 4-byte tag count; the "acsp" signature sits at
    // offset 36 of that header.
    return profile.size() >= 132 && std::memcmp(profile.data() + 36, "acsp", 4) == 0;
}

std::vector<std::uint8_t> AssembleICCProfile(const TQmMarkerList& markers) {
    std::vector<const TQmMarker*> chunks;
    std::size_t count = 0;
    for (const TQmMarker& marker : markers) {
        if (!IsICCSegment(marker)) {
            continue;
        }
        const std::size_t chunkCount = marker.Data[sizeof ICCText + 1];
        // The first chunk fixes the count. A count of 0 is caught below, since a non-empty list
        // can never have size 0.
        if (count != 0 && chunkCount != count) {
            return {};
        }
        count = chunkCount;
        chunks.push_back(&marker);
    }
    if (chunks.empty() || chunks.size() != count) {
        return {};
    }
    std::vector<const TQmMarker*> ordered(count, nullptr);
    for (const TQmMarker* chunk : chunks) {
        const std::size_t sequence = chunk->Data[sizeof ICCText];
        // With as many chunks as the count and no slot filled twice, every slot ends up filled, so
        // the join below never meets a null.
        if (sequence < 1 || sequence > count || ordered[sequence - 1] != nullptr) {
            return {};
        }
        ordered[sequence - 1] = chunk;
    }
    std::vector<std::uint8_t> profile;
    for (const TQmMarker* chunk : ordered) {
        profile.insert(profile.end(), chunk->Data.begin() + ICCHeaderBytes, chunk->Data.end());
    }
    return profile;
}

void ReplaceICCSegments(TQmMarkerList& markers, const std::vector<std::uint8_t>& profile) {
    std::erase_if(markers, [](const TQmMarker& marker) { return marker.Marker == MarkerAPP2; });
    // Rounds up: a 70000-byte profile gives 3 chunks of 32000, 32000 and 6000 bytes. Old APP2
    // segments are already gone, so an empty or oversized profile leaves none.
    const std::size_t count = (profile.size() + ICCChunkBytes - 1) / ICCChunkBytes;
    // The chunk count is one byte; a profile beyond 255 chunks (8 MB) cannot be stored.
    if (count == 0 || count > 255) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        TQmMarker chunk{MarkerAPP2, {}};
        chunk.Data.assign(ICCText, ICCText + sizeof ICCText);
        chunk.Data.push_back(static_cast<std::uint8_t>(i + 1));
        chunk.Data.push_back(static_cast<std::uint8_t>(count));
        const auto begin = profile.begin() + static_cast<std::ptrdiff_t>(i * ICCChunkBytes);
        const auto end = profile.begin() + static_cast<std::ptrdiff_t>(
                                               std::min(profile.size(), (i + 1) * ICCChunkBytes));
        chunk.Data.insert(chunk.Data.end(), begin, end);
        markers.push_back(std::move(chunk));
    }
}

void SortMarkers(TQmMarkerList& markers) {
    // Stable, so segments that compare equal keep their file order.
    std::stable_sort(markers.begin(), markers.end(), [](const TQmMarker& a, const TQmMarker& b) {
        if (a.Marker != b.Marker) {
            return a.Marker < b.Marker;
        }
        if (IsICCSegment(a) && IsICCSegment(b)) {
            return a.Data[sizeof ICCText] < b.Data[sizeof ICCText];
        }
        return false;
    });
    const auto firstApp1 =
        std::find_if(markers.begin(), markers.end(),
                     [](const TQmMarker& marker) { return marker.Marker == MarkerAPP1; });
    const auto exif = std::find_if(markers.begin(), markers.end(), IsExifSegment);
    if (firstApp1 != markers.end() && exif != markers.end()) {
        // Both iterators point at APP1 segments, so the swap keeps the list in code order.
        std::iter_swap(firstApp1, exif);
    }
}

}  // namespace quillmere
