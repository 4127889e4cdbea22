/*
 * Holds the fax run-length codes and the two-dimensional mode codes, and answers two kinds of
 * lookup. The encoder asks TerminatingCode, MakeUpCode and VerticalCode for the bits of a run or
 * an offset. The decoder asks LookupRun and LookupMode what the next bits of the data mean. The
 * codes are written as bit strings and become numbers at compile time. The lookup tables are built
 * from them on first use, with each index standing for a possible value of the next lookup bits.
 */
#include "io/codecs/ccitt_codes.h"

#include <array>
#include <string_view>

namespace quillmere::ccitt {

namespace {

// The string is read most significant bit first: "0111" gives bits 7 with length 4, and the empty
// string gives length 0.
constexpr TCode C(std::string_view bits) {
    std::uint16_t value = 0;
    for (char bit : bits) {
        value = static_cast<std::uint16_t>((value << 1) | (bit == '1' ? 1 : 0));
    }
    return {value, static_cast<std::uint8_t>(bits.size())};
}

// Indexed by run length, 0 to 63; every run ends with one of these codes.
constexpr TCode WhiteTerminating[64] = {
    C("00110101"), C("000111"),   C("0111"),     C("1000"),     C("1011"),     C("1100"),
    C("1110"),     C("1111"),     C("10011"),    C("10100"),    C("00111"),    C("01000"),
    C("001000"),   C("000011"),   C("110100"),   C("110101"),   C("101010"),   C("101011"),
    C("0100111"),  C("0001100"),  C("0001000"),  C("0010111"),  C("0000011"),  C("0000100"),
    C("0101000"),  C("0101011"),  C("0010011"),  C("0100100"),  C("0011000"),  C("00000010"),
    C("00000011"), C("00011010"), C("00011011"), C("00010010"), C("00010011"), C("00010100"),
    C("00010101"), C("00010110"), C("00010111"), C("00101000"), C("00101001"), C("00101010"),
    C("00101011"), C("00101100"), C("00101101"), C("00000100"), C("00000101"), C("00001010"),
    C("00001011"), C("01010010"), C("01010011"), C("01010100"), C("01010101"), C("00100100"),
    C("00100101"), C("01011000"), C("01011001"), C("01011010"), C("01011011"), C("01001010"),
    C("01001011"), C("00110010"), C("00110011"), C("00110100"),
};

constexpr TCode BlackTerminating[64] = {
    C("0000110111"),   C("010"),          C("11"),           C("10"),           C("011"),
    C("0011"),         C("0010"),         C("00011"),        C("000101"),       C("000100"),
    C("0000100"),      C("0000101"),      C("0000111"),      C("00000100"),     C("00000111"),
    C("000011000"),    C("0000010111"),   C("0000011000"),   C("0000001000"),   C("00001100111"),
    C("00001101000"),  C("00001101100"),  C("00000110111"),  C("00000101000"),  C("00000010111"),
    C("00000011000"),  C("000011001010"), C("000011001011"), C("000011001100"), C("000011001101"),
    C("000001101000"), C("000001101001"), C("000001101010"), C("000001101011"), C("000011010010"),
    C("000011010011"), C("000011010100"), C("000011010101"), C("000011010110"), C("000011010111"),
    C("000001101100"), C("000001101101"), C("000011011010"), C("000011011011"), C("000001010100"),
    C("000001010101"), C("000001010110"), C("000001010111"), C("000001100100"), C("000001100101"),
    C("000001010010"), C("000001010011"), C("000000100100"), C("000000110111"), C("000000111000"),
    C("000000100111"), C("000000101000"), C("000001011000"), C("000001011001"), C("000000101011"),
    C("000000101100"), C("000001011010"), C("000001100110"), C("000001100111"),
};

// Make-up codes for 64 to 1728 in steps of 64; index 0 is unused.
constexpr TCode WhiteMakeUp[28] = {
    C(""),          C("11011"),     C("10010"),     C("010111"),    C("0110111"),   C("00110110"),
    C("00110111"),  C("01100100"),  C("01100101"),  C("01101000"),  C("01100111"),  C("011001100"),
    C("011001101"), C("011010010"), C("011010011"), C("011010100"), C("011010101"), C("011010110"),
    C("011010111"), C("011011000"), C("011011001"), C("011011010"), C("011011011"), C("010011000"),
    C("010011001"), C("010011010"), C("011000"),    C("010011011"),
};

// Indexed by run length divided by 64, like the white make-up table above.
constexpr TCode BlackMakeUp[28] = {
    C(""),
    C("0000001111"),
    C("000011001000"),
    C("000011001001"),
    C("000001011011"),
    C("000000110011"),
    C("000000110100"),
    C("000000110101"),
    C("0000001101100"),
    C("0000001101101"),
    C("0000001001010"),
    C("0000001001011"),
    C("0000001001100"),
    C("0000001001101"),
    C("0000001110010"),
    C("0000001110011"),
    C("0000001110100"),
    C("0000001110101"),
    C("0000001110110"),
    C("0000001110111"),
    C("0000001010010"),
    C("0000001010011"),
    C("0000001010100"),
    C("0000001010101"),
    C("0000001011010"),
    C("0000001011011"),
    C("0000001100100"),
    C("0000001100101"),
};

// Make-up codes for 1792 to 2560, the same for both colours.
constexpr std::int32_t FirstSharedMultiple = 28;
// Index 0 stands for 1792 (multiple 28), and each later entry adds 64, up to 2560 at index 12.
constexpr TCode SharedMakeUp[13] = {
    C("00000001000"),  C("00000001100"),  C("00000001101"),  C("000000010010"), C("000000010011"),
    C("000000010100"), C("000000010101"), C("000000010110"), C("000000010111"), C("000000011100"),
    C("000000011101"), C("000000011110"), C("000000011111"),
};

// Ordered by offset, lowest first; VerticalCode adds MaxVerticalOffset to an offset to reach its
// entry.
constexpr TCode VerticalCodes[7] = {
    C("0000010"), C("000010"), C("010"), C("1"), C("011"), C("000011"), C("0000011"),
};

using TRunTable = std::array<TRunEntry, 1u << RunLookupBits>;
using TModeTable = std::array<TModeEntry, 1u << ModeLookupBits>;

/// Every lookup index that starts with `code` answers `entry`.
template <typename TTable, typename TEntry>
void Enter(TTable& table, std::int32_t lookupBits, const TCode& code, TEntry entry) {
    // The code fills the top bits, and the spare low bits take every value. With 8 lookup bits,
    // "0111" has 4 spare bits, starts at 0x70 and fills the 16 indices 0x70 to 0x7F. A code must
    // not be longer than lookupBits.
    const std::uint32_t spare = static_cast<std::uint32_t>(lookupBits - code.Length);
    const std::uint32_t first = std::uint32_t{code.Bits} << spare;
    for (std::uint32_t index = first; index < first + (1u << spare); ++index) {
        table[index] = entry;
    }
}

TRunTable MakeRunTable(TColour colour) {
    // Indices that begin no code keep the zeroed entry.
    TRunTable table{};
    for (std::int32_t run = 0; run < 64; ++run) {
        const TCode& code = TerminatingCode(colour, run);
        Enter(table, RunLookupBits, code,
              TRunEntry{static_cast<std::uint16_t>(run), code.Length, rkTerminating});
    }
    // Starts at 1 because index 0 of each colour's make-up table is the empty code; multiples from
    // FirstSharedMultiple on come from the shared table.
    for (std::int32_t multiple = 1; multiple <= LongestMakeUp / 64; ++multiple) {
        const TCode& code = MakeUpCode(colour, multiple);
        Enter(table, RunLookupBits, code,
              TRunEntry{static_cast<std::uint16_t>(multiple * 64), code.Length, rkMakeUp});
    }
    return table;
}

TModeTable MakeModeTable() {
    TModeTable table{};
    Enter(table, ModeLookupBits, PassCode, TModeEntry{mkPass, 0, PassCode.Length});
    Enter(table, ModeLookupBits, HorizontalCode,
          TModeEntry{mkHorizontal, 0, HorizontalCode.Length});
    for (std::int32_t offset = -MaxVerticalOffset; offset <= MaxVerticalOffset; ++offset) {
        const TCode& code = VerticalCode(offset);
        Enter(table, ModeLookupBits, code,
              TModeEntry{mkVertical, static_cast<std::int8_t>(offset), code.Length});
    }
    return table;
}

}  // namespace

// `run` must be 0 to 63; longer runs take make-up codes first.
const TCode& TerminatingCode(TColour colour, std::int32_t run) {
    return colour == White ? WhiteTerminating[run] : BlackTerminating[run];
}

const TCode& MakeUpCode(TColour colour, std::int32_t multiple) {
    // Multiple 28 (1792) is the first shared code, so 2560 (multiple 40) reads SharedMakeUp[12].
    if (multiple >= FirstSharedMultiple) {
        return SharedMakeUp[multiple - FirstSharedMultiple];
    }
    return colour == White ? WhiteMakeUp[multiple] : BlackMakeUp[multiple];
}

const TCode& VerticalCode(std::int32_t offset) {
    return VerticalCodes[offset + MaxVerticalOffset];
}

const TRunEntry& LookupRun(TColour colour, std::uint32_t nextBits) {
    // Each table is built once, on the first call; C++ initialises a function-local static only
    // once, even with concurrent callers. `nextBits` must be below 1 << RunLookupBits.
    static const TRunTable WhiteRuns = MakeRunTable(White);
    static const TRunTable BlackRuns = MakeRunTable(Black);
    return colour == White ? WhiteRuns[nextBits] : BlackRuns[nextBits];
}

const TModeEntry& LookupMode(std::uint32_t nextBits) {
    // Built on the first call, like the run tables; `nextBits` must be below 1 << ModeLookupBits.
    static const TModeTable Modes = MakeModeTable();
    return Modes[nextBits];
}

}  // namespace quillmere::ccitt
