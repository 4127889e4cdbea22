#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/stream.h"

namespace quillmere {

/// TIFF field types, by their numbers in the file.
enum TQmTIFFType : std::uint16_t {
    qmttBYTE = 1,
    qmttASCII = 2,
    qmttSHORT = 3,
    qmttLONG = 4,
    qmttRATIONAL = 5,
    qmttSBYTE = 6,
    qmttUNDEFINED = 7,
    qmttSSHORT = 8,
    qmttSLONG = 9,
    qmttSRATIONAL = 10,
    qmttFLOAT = 11,
    qmttDOUBLE = 12,
    qmttIFD = 13,
    qmttLONG8 = 16,
    qmttSLONG8 = 17,
    qmttIFD8 = 18
};

/// Bytes of one value of the type; 0 for a type this reader does not know.
std::uint32_t TIFFTypeSize(std::uint16_t type);

/// What the 8- or 16-byte header of a TIFF stream says.
struct TQmTIFFHeader {
    bool BigEndian = false;
    bool BigTIFF = false;
    std::uint64_t FirstIFD = 0;
};

/// Reads the header at `base`; nothing when the bytes there are no TIFF or BigTIFF header.
std::optional<TQmTIFFHeader> ReadTIFFHeader(TQmStream& stream, std::int64_t base);

/// One directory entry as stored: the value field holds the value itself when it fits (4 bytes,
/// 8 in BigTIFF), else its offset.
struct TQmTIFFEntry {
    std::uint16_t Tag = 0;
    std::uint16_t Type = 0;
    std::uint64_t Count = 0;
    std::uint8_t ValueField[8] = {};
};

/// Reads one image file directory of a classic TIFF or BigTIFF stream in either byte order and
/// answers questions about its tags. Offsets are relative to `base`, the header's position.
/// Whatever the directory claims, nothing outside the stream is read: an entry whose data lies
/// beyond the end reads as missing.
class TQmTIFFIFDReader {
  public:
    TQmTIFFIFDReader(TQmStream& stream, std::int64_t base, const TQmTIFFHeader& header);

    /// Reads the directory at `offset`; false (and no entries) when it does not lie inside the
    /// stream.
    bool ReadDirectory(std::uint64_t offset);
    /// The offset of the next directory in the chain, 0 at its end.
    std::uint64_t NextIFD() const { return fNextIFD; }
    const std::vector<TQmTIFFEntry>& Entries() const { return fEntries; }

    const TQmTIFFEntry* FindTAG(std::uint16_t tag) const;
    /// Value `index` of an integer tag (BYTE, SHORT, LONG, their signed kinds, LONG8, IFD), or
    /// `defaultValue`.
    std::int64_t ReadInteger(std::uint16_t tag, std::int64_t defaultValue, std::uint64_t index = 0);
    /// Value `index` of a tag of any numeric type as a floating value (rationals divided out; a
    /// zero denominator reads as 0), or `defaultValue`.
    double ReadRational(std::uint16_t tag, double defaultValue, std::uint64_t index = 0);
    std::vector<std::int64_t> ReadArrayIntegers(std::uint16_t tag);
    std::vector<double> ReadArrayRationals(std::uint16_t tag);
    /// ASCII text up to its first zero byte; empty when missing.
    std::string ReadString(std::uint16_t tag);
    /// UTF-16 little-endian text stored as BYTE data (the XP tags), as UTF-8.
    std::string ReadWideString(std::uint16_t tag);
    /// The value bytes as stored, whatever the type; empty when missing.
    std::vector<std::uint8_t> ReadRawData(std::uint16_t tag);

  private:
    /// Where the entry's values are and how many bytes they take; false when outside the data.
    bool ValueSpan(const TQmTIFFEntry& entry, std::uint64_t& position, std::uint64_t& bytes) const;
    std::uint64_t Unsigned(const std::uint8_t* bytes, int size) const;
    /// Value `index` of the entry, converted as above; false when missing.
    bool NumberAt(const TQmTIFFEntry& entry, std::uint64_t index, double& value, bool& isInteger);

    TQmStream& fStream;
    std::int64_t fBase;
    TQmTIFFHeader fHeader;
    std::vector<TQmTIFFEntry> fEntries;
    std::uint64_t fNextIFD = 0;
};

/// Builds one directory of a little-endian classic TIFF stream. Values that do not fit in the
/// entry are written to the stream at once, at an even position, and the entry records their
/// offset (relative to `base`, the header's position); the directory itself is written by
/// WriteDirectory.
class TQmTIFFIFDWriter {
  public:
    TQmTIFFIFDWriter(TQmStream& stream, std::int64_t base) : fStream(stream), fBase(base) {}

    void WriteSingleShort(std::uint16_t tag, std::uint32_t value);
    void WriteSingleLong(std::uint16_t tag, std::uint32_t value);
    void WriteMultiShort(std::uint16_t tag, std::span<const std::int32_t> values);
    /// A rational (or, with qmttSRATIONAL, a signed one) chosen to represent the value.
    void WriteSingleRational(std::uint16_t tag, double value, TQmTIFFType type = qmttRATIONAL);
    void WriteMultiRational(std::uint16_t tag, std::span<const double> values,
                            TQmTIFFType type = qmttRATIONAL);
    /// ASCII text with its terminating zero; nothing is written for an empty text.
    void WriteString(std::uint16_t tag, const std::string& text);
    /// UTF-8 text as UTF-16 little-endian BYTE data with a terminating zero character.
    void WriteWideString(std::uint16_t tag, const std::string& text);
    /// Bytes as the given type (BYTE or UNDEFINED).
    void WriteArrayOfByte(std::uint16_t tag, std::span<const std::uint8_t> bytes,
                          TQmTIFFType type = qmttUNDEFINED);
    /// An entry of `count` values of `type` whose bytes are `data` (placed in the entry or
    /// written out, as they fit).
    void AddTag(std::uint16_t tag, TQmTIFFType type, std::uint32_t count,
                std::span<const std::uint8_t> data);
    /// Writes bytes that an entry will point at (strip data, a thumbnail) at the next even
    /// position and answers their offset.
    std::uint32_t WriteData(std::span<const std::uint8_t> bytes);
    bool HasEntries() const { return !fEntries.empty(); }

    /// Sorts the entries by tag number, as readers expect.
    void ReorderTags();
    /// Writes the sorted directory at the next even position with `nextIFD` as its link, and
    /// answers its offset.
    std::uint32_t WriteDirectory(std::uint32_t nextIFD);

  private:
    /// The stream position rounded up to even (a pad byte is written when needed), as an offset.
    std::uint32_t AlignedOffset();

    struct TEntry {
        std::uint16_t Tag;
        std::uint16_t Type;
        std::uint32_t Count;
        std::uint8_t Value[4];
    };

    TQmStream& fStream;
    std::int64_t fBase;
    std::vector<TEntry> fEntries;
};

/// A fraction numerator / denominator close to `value`, both within 32 bits (signed when
/// `isSigned`). Exact for integers and for fractions with small denominators.
void ChooseRational(double value, bool isSigned, std::int64_t& numerator,
                    std::int64_t& denominator);

}  // namespace quillmere
