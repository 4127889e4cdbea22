#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "io/metadata_types.h"

namespace quillmere {

constexpr std::uint8_t MarkerAPP0 = 0xE0;
constexpr std::uint8_t MarkerAPP1 = 0xE1;
constexpr std::uint8_t MarkerAPP2 = 0xE2;
constexpr std::uint8_t MarkerAPP13 = 0xED;
constexpr std::uint8_t MarkerAPP14 = 0xEE;

/// The longest payload a segment can carry: its 16-bit length counts itself.
constexpr std::size_t MaxMarkerPayload = 65533;
/// Profile bytes per APP2 chunk.
constexpr std::size_t ICCChunkBytes = 32000;

/// "Exif", 0, 0: the header of an EXIF APP1 segment.
bool IsExifSegment(const TQmMarker& marker);
/// The XMP namespace identifier that begins an XMP APP1 segment.
bool IsXMPSegment(const TQmMarker& marker);
bool IsICCSegment(const TQmMarker& marker);

/// The identifier of XMP segments, with its terminating zero (29 bytes).
std::span<const std::uint8_t> XMPIdentifier();
/// The header of EXIF segments (6 bytes).
std::span<const std::uint8_t> ExifHeader();

/// The colour profile spread over the "ICC_PROFILE" APP2 segments of the list, put together in
/// sequence order. Empty when there is none, or when the chunks do not form one profile
/// (a sequence number missing, repeated, 0 or beyond the count, or counts that disagree).
std::vector<std::uint8_t> AssembleICCProfile(const TQmMarkerList& markers);

/// Replaces every APP2 segment by the profile in chunks of ICCChunkBytes: "ICC_PROFILE", 0,
/// the chunk number from 1, the chunk count, the chunk.
void ReplaceICCSegments(TQmMarkerList& markers, const std::vector<std::uint8_t>& profile);

/// Sorts by marker code (ICC chunks by their number, others keeping their order) and then
/// moves the EXIF segment to the first APP1 position, where readers look for it.
void SortMarkers(TQmMarkerList& markers);

/// Whether the bytes look like an ICC profile (long enough, "acsp" signature).
bool IsValidICCProfile(const std::vector<std::uint8_t>& profile);

}  // namespace quillmere
