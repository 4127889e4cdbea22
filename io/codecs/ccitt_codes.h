#pragma once

#include <cstdint>

// The code words of T.4 and T.6, shared by the fax encoder and decoder.
namespace quillmere::ccitt {

enum TColour : std::int32_t { White = 0, Black = 1 };

struct TCode {
    std::uint16_t Bits;
    std::uint8_t Length;
};

inline constexpr TCode EndOfLineCode{1, 12};
inline constexpr TCode PassCode{0b0001, 4};
inline constexpr TCode HorizontalCode{0b001, 3};
inline constexpr std::int32_t MaxVerticalOffset = 3;
/// Runs longer than this take several make-up codes.
inline constexpr std::int32_t LongestMakeUp = 2560;

/// The terminating code of a run of 0 to 63 pixels.
const TCode& TerminatingCode(TColour colour, std::int32_t run);
/// The make-up code of a run of 64 x `multiple` pixels, multiple 1 to 40.
const TCode& MakeUpCode(TColour colour, std::int32_t multiple);
/// The code of vertical mode, a1 - b1 from -3 to 3.
const TCode& VerticalCode(std::int32_t offset);

enum TRunKind : std::uint8_t { rkInvalid, rkTerminating, rkMakeUp };
struct TRunEntry {
    std::uint16_t Run;
    std::uint8_t Length;
    TRunKind Kind;
};
inline constexpr std::int32_t RunLookupBits = 13;
/// What the next 13 bits start with, among the run codes of `colour`.
const TRunEntry& LookupRun(TColour colour, std::uint32_t nextBits);

enum TModeKind : std::uint8_t { mkInvalid, mkPass, mkHorizontal, mkVertical };
struct TModeEntry {
    TModeKind Kind;
    std::int8_t Offset;
    std::uint8_t Length;
};
inline constexpr std::int32_t ModeLookupBits = 7;
/// What the next 7 bits start with, among the two-dimensional mode codes.
const TModeEntry& LookupMode(std::uint32_t nextBits);

}  // namespace quillmere::ccitt
