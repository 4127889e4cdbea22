/*
 * Reads and writes TIFF image file directories and the header that leads to them. On reading,
 * ReadTIFFHeader gives the byte order, the classic or BigTIFF layout and the first directory's
 * offset. A TQmTIFFIFDReader then loads one directory's raw entries with ReadDirectory, and every
 * typed accessor goes the same way: FindTAG, then ValueSpan to locate the values inside the
 * stream, then NumberAt or a raw copy to decode them. On writing, TQmTIFFIFDWriter writes
 * out-of-line values to the stream as each tag is added, so all tags must be added before
 * WriteDirectory, which sorts them and writes the table after its data.
 */
#include "io/tiff/tiff_ifd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "io/byte_order.h"

namespace quillmere {

namespace {

/// A field's number as an integer: 64-bit fields and doubles may hold values no signed 64-bit
/// integer can, so they are held to half its range (sums of two stay representable), and a
/// value that is not a number counts as 0.
std::int64_t ClampedInteger(double value) {
    // max/2 is about 4.6e18: a LONG8 of 1e19 reads as about 2^62, and adding two clamped values
    // cannot overflow.
    constexpr double limit = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    return std::isnan(value) ? 0 : static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

// A classic directory counts its entries in 16 bits; a BigTIFF one claiming more than this is
// corrupt rather than rich.
constexpr std::uint64_t MaxEntries = 65535;

/// UTF-16 little-endian bytes to UTF-8, up to the first zero character. Unpaired surrogates
/// become U+FFFD.
std::string Utf16LEToUtf8(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // Encodes one code point in 1 to 4 UTF-8 bytes; U+00E9, for example, gives 0xC3 0xA9.
    const auto append = [&text](std::uint32_t code) {
        if (code < 0x80) {
            text += static_cast<char>(code);
        } else if (code < 0x800) {
            text += static_cast<char>(0xC0 | (code >> 6));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += static_cast<char>(0xE0 | (code >> 12));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (code >> 18));
            text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    // Steps over whole 16-bit units, so an odd trailing byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t unit = GetLE16(bytes.data() + i);
        if (unit == 0) {
            break;
        }
        // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = GetLE16(bytes.data() + i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                append(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                // Together with the loop's own step, this skips the low unit that was just
                // consumed.
                i += 2;
                continue;
            }
        }
        // A lone surrogate, whether high without a low partner or a stray low one, reaches here
        // and becomes U+FFFD.
        append(unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    }
    return text;
}

/// UTF-8 to UTF-16 code units; malformed sequences become U+FFFD.
std::vector<std::uint16_t> Utf8ToUtf16(const std::string& text) {
    std::vector<std::uint16_t> units;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        // The lead byte gives the sequence length; a continuation byte (0x80..0xBF) in lead
        // position gives 0 and so counts as malformed.
        const int length = lead < 0x80    ? 1
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC0 ? 2
                                          : 0;
        std::uint32_t code = length == 1   ? lead
                             : length == 2 ? lead & 0x1F
                             : length == 3 ? lead & 0x0F
                                           : lead & 0x07;
        // The whole sequence must lie inside the text before its continuation bytes are read.
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // After a malformed sequence only one byte is skipped, so decoding picks up again at the
        // next byte.
        i += valid ? static_cast<std::size_t>(length) : 1;
        if (!valid || code > 0x10FFFF) {
            code = 0xFFFD;
        }
        // Code points above the BMP become a surrogate pair: U+1F600 gives D83D DE00.
        if (code >= 0x10000) {
            units.push_back(static_cast<std::uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(code));
        }
    }
    return units;
}

// This is what NumberAt reports as isInteger. UNDEFINED is included, so its bytes read as unsigned
// numbers.
bool IsIntegerType(std::uint16_t type) {
    switch (type) {
        case qmttBYTE:
        case qmttSHORT:
        case qmttLONG:
        case qmttSBYTE:
        case qmttSSHORT:
        case qmttSLONG:
        case qmttIFD:
        case qmttLONG8:
        case qmttSLONG8:
        case qmttIFD8:
        case qmttUNDEFINED:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ValueSpan treats size 0 as missing, so tags of unknown types never read as values.
std::uint32_t TIFFTypeSize(std::uint16_t type) {
    switch (type) {
        case qmttBYTE:
        case qmttASCII:
        case qmttSBYTE:
        case qmttUNDEFINED:
            return 1;
        case qmttSHORT:
        case qmttSSHORT:
            return 2;
        case qmttLONG:
        case qmttSLONG:
        case qmttFLOAT:
        case qmttIFD:
            return 4;
        case qmttRATIONAL:
        case qmttSRATIONAL:
        case qmttDOUBLE:
        case qmttLONG8:
        case qmttSLONG8:
        case qmttIFD8:
            return 8;
        default:
            return 0;
    }
}

std::optional<TQmTIFFHeader> ReadTIFFHeader(TQmStream& stream, std::int64_t base) {
    std::uint8_t bytes[16] = {};
    stream.Seek(base);
    const std::int64_t got = stream.Read(bytes, sizeof bytes);
    // The first two bytes must be "II" (little-endian) or "MM" (big-endian); fewer than 8 bytes
    // read means no header.
    if (got < 8 || bytes[0] != bytes[1] || (bytes[0] != 'I' && bytes[0] != 'M')) {
        return std::nullopt;
    }
    TQmTIFFHeader header;
    header.BigEndian = bytes[0] == 'M';
    // Assembles `size` header bytes from `at` in the header's byte order.
    const auto read = [&](int at, int size) {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            const int shift = header.BigEndian ? 8 * (size - 1 - i) : 8 * i;
            value |= std::uint64_t{bytes[at + i]} << shift;
        }
        return value;
    };
    const std::uint64_t version = read(2, 2);
    // Version 42 is classic TIFF with a 32-bit first offset; 43 is BigTIFF, which also needs all
    // 16 bytes and an offset size of 8 at bytes 4 and 5.
    if (version == 42) {
        header.FirstIFD = read(4, 4);
    } else if (version == 43 && got >= 16 && read(4, 2) == 8) {
        header.BigTIFF = true;
        header.FirstIFD = read(8, 8);
    } else {
        return std::nullopt;
    }
    return header;
}

// --- Reader ------------------------------------------------------------------------------------

TQmTIFFIFDReader::TQmTIFFIFDReader(TQmStream& stream, std::int64_t base,
                                   const TQmTIFFHeader& header)
    : fStream(stream), fBase(base), fHeader(header) {}

// Bytes 01 02 with size 2 give 0x0102 in a big-endian file and 0x0201 in a little-endian one.
std::uint64_t TQmTIFFIFDReader::Unsigned(const std::uint8_t* bytes, int size) const {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        const int shift = fHeader.BigEndian ? 8 * (size - 1 - i) : 8 * i;
        value |= std::uint64_t{bytes[i]} << shift;
    }
    return value;
}

bool TQmTIFFIFDReader::ReadDirectory(std::uint64_t offset) {
    // Clearing first means every failure below leaves no entries and no next link.
    fEntries.clear();
    fNextIFD = 0;
    // Classic directories use a 2-byte count, 12-byte entries and 4-byte values or offsets.
    // BigTIFF uses 8, 20 and 8.
    const int countSize = fHeader.BigTIFF ? 8 : 2;
    const int entrySize = fHeader.BigTIFF ? 20 : 12;
    const int valueSize = fHeader.BigTIFF ? 8 : 4;
    // Bytes from the header's position to the stream's end; 0 when base lies past the end.
    const auto available =
        static_cast<std::uint64_t>(std::max<std::int64_t>(fStream.Size() - fBase, 0));
    // An offset below 8 would fall inside the header.
    if (offset < 8 || offset > available ||
        available - offset < static_cast<std::uint64_t>(countSize)) {
        return false;
    }
    std::uint8_t countBytes[8] = {};
    fStream.Seek(fBase + static_cast<std::int64_t>(offset));
    if (!fStream.ReadExact(countBytes, countSize)) {
        return false;
    }
    const std::uint64_t count = Unsigned(countBytes, countSize);
    const std::uint64_t tableBytes = count * static_cast<std::uint64_t>(entrySize);
    // Because count is capped at 65535 before use, tableBytes cannot have overflowed. Ten classic
    // entries, for example, need 120 bytes after the count.
    if (count == 0 || count > MaxEntries || available - offset - countSize < tableBytes) {
        return false;
    }
    std::vector<std::uint8_t> table(static_cast<std::size_t>(tableBytes));
    if (!fStream.ReadExact(table.data(), static_cast<std::int64_t>(tableBytes))) {
        return false;
    }
    fEntries.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < fEntries.size(); ++i) {
        const std::uint8_t* bytes = table.data() + i * static_cast<std::size_t>(entrySize);
        TQmTIFFEntry& entry = fEntries[i];
        entry.Tag = static_cast<std::uint16_t>(Unsigned(bytes, 2));
        entry.Type = static_cast<std::uint16_t>(Unsigned(bytes + 2, 2));
        entry.Count = Unsigned(bytes + 4, valueSize);
        // The value field is kept raw; its byte order is resolved only when a value is read.
        std::memcpy(entry.ValueField, bytes + 4 + valueSize, static_cast<std::size_t>(valueSize));
    }
    std::uint8_t nextBytes[8] = {};
    // A missing next link still leaves the directory read; fNextIFD stays 0 and the chain ends
    // there.
    if (fStream.ReadExact(nextBytes, valueSize)) {
        fNextIFD = Unsigned(nextBytes, valueSize);
    }
    return true;
}

// Linear search; with duplicate tags the first entry wins.
const TQmTIFFEntry* TQmTIFFIFDReader::FindTAG(std::uint16_t tag) const {
    const auto found = std::find_if(fEntries.begin(), fEntries.end(),
                                    [tag](const TQmTIFFEntry& entry) { return entry.Tag == tag; });
    return found == fEntries.end() ? nullptr : &*found;
}

bool TQmTIFFIFDReader::ValueSpan(const TQmTIFFEntry& entry, std::uint64_t& position,
                                 std::uint64_t& bytes) const {
    const std::uint32_t size = TIFFTypeSize(entry.Type);
    const auto available =
        static_cast<std::uint64_t>(std::max<std::int64_t>(fStream.Size() - fBase, 0));
    // Comparing Count with available / size rejects oversized counts without computing a product
    // that could overflow.
    if (size == 0 || entry.Count == 0 || entry.Count > available / size) {
        return false;
    }
    bytes = entry.Count * size;
    const std::uint64_t inline_ = fHeader.BigTIFF ? 8 : 4;
    // Values that fit sit in the entry itself: in classic TIFF, 2 SHORTs (4 bytes) are inline and
    // 3 SHORTs (6 bytes) use an offset.
    if (bytes <= inline_) {
        position = 0;  // inside the entry
        return true;
    }
    position = Unsigned(entry.ValueField, static_cast<int>(inline_));
    // Written as a subtraction so that position + bytes cannot overflow.
    return position <= available && available - position >= bytes;
}

std::vector<std::uint8_t> TQmTIFFIFDReader::ReadRawData(std::uint16_t tag) {
    const TQmTIFFEntry* entry = FindTAG(tag);
    std::uint64_t position = 0;
    std::uint64_t bytes = 0;
    if (entry == nullptr || !ValueSpan(*entry, position, bytes)) {
        return {};
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
    // The inline case copies from the value field, which the stream read has already filled.
    if (bytes <= (fHeader.BigTIFF ? 8u : 4u)) {
        std::memcpy(data.data(), entry->ValueField, data.size());
        return data;
    }
    fStream.Seek(fBase + static_cast<std::int64_t>(position));
    if (!fStream.ReadExact(data.data(), static_cast<std::int64_t>(bytes))) {
        return {};
    }
    return data;
}

bool TQmTIFFIFDReader::NumberAt(const TQmTIFFEntry& entry, std::uint64_t index, double& value,
                                bool& isInteger) {
    const std::uint32_t size = TIFFTypeSize(entry.Type);
    std::uint64_t position = 0;
    std::uint64_t bytes = 0;
    // ValueSpan guarantees Count * size bytes exist, so any index below Count lies inside them.
    if (index >= entry.Count || !ValueSpan(entry, position, bytes)) {
        return false;
    }
    std::uint8_t raw[8] = {};
    if (bytes <= (fHeader.BigTIFF ? 8u : 4u)) {
        std::memcpy(raw, entry.ValueField + index * size, size);
    } else {
        // Only the one requested value is read from the stream.
        fStream.Seek(fBase + static_cast<std::int64_t>(position + index * size));
        if (!fStream.ReadExact(raw, size)) {
            return false;
        }
    }
    isInteger = IsIntegerType(entry.Type);
    switch (entry.Type) {
        case qmttSBYTE:
            // Signed types are sign-extended from their width, so SSHORT 0xFFFF gives -1.
            value = static_cast<std::int8_t>(raw[0]);
            break;
        case qmttSSHORT:
            value = static_cast<std::int16_t>(Unsigned(raw, 2));
            break;
        case qmttSLONG:
            value = static_cast<std::int32_t>(Unsigned(raw, 4));
            break;
        case qmttSLONG8:
            value = static_cast<double>(static_cast<std::int64_t>(Unsigned(raw, 8)));
            break;
        case qmttRATIONAL:
        case qmttSRATIONAL: {
            // Numerator and denominator are 4 bytes each in the file's byte order: RATIONAL 72/1
            // gives 72.0, SRATIONAL -1/2 gives -0.5.
            const std::uint64_t n = Unsigned(raw, 4);
            const std::uint64_t d = Unsigned(raw + 4, 4);
            const double numerator =
                entry.Type == qmttSRATIONAL ? static_cast<std::int32_t>(n) : static_cast<double>(n);
            const double denominator =
                entry.Type == qmttSRATIONAL ? static_cast<std::int32_t>(d) : static_cast<double>(d);
            value = denominator == 0 ? 0 : numerator / denominator;
            break;
        }
        case qmttFLOAT: {
            const auto bits = static_cast<std::uint32_t>(Unsigned(raw, 4));
            float f = 0;
            std::memcpy(&f, &bits, sizeof f);
            // Infinities and NaNs read as 0, so callers only ever see finite numbers.
            value = std::isfinite(f) ? f : 0;
            break;
        }
        case qmttDOUBLE: {
            const std::uint64_t bits = Unsigned(raw, 8);
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            value = std::isfinite(d) ? d : 0;
            break;
        }
        // Text is not numeric, so numeric readers fall back to their default.
        case qmttASCII:
            return false;
        default:
            // BYTE, SHORT, LONG, IFD, LONG8, IFD8 and UNDEFINED read as unsigned numbers of their
            // own width.
            value = static_cast<double>(Unsigned(raw, static_cast<int>(size)));
            break;
    }
    return true;
}

// Any numeric type is accepted: a RATIONAL 5/2 gives 2, because the conversion truncates.
std::int64_t TQmTIFFIFDReader::ReadInteger(std::uint16_t tag, std::int64_t defaultValue,
                                           std::uint64_t index) {
    const TQmTIFFEntry* entry = FindTAG(tag);
    double value = 0;
    bool isInteger = false;
    if (entry == nullptr || !NumberAt(*entry, index, value, isInteger)) {
        return defaultValue;
    }
    return ClampedInteger(value);
}

double TQmTIFFIFDReader::ReadRational(std::uint16_t tag, double defaultValue, std::uint64_t index) {
    const TQmTIFFEntry* entry = FindTAG(tag);
    double value = 0;
    bool isInteger = false;
    if (entry == nullptr || !NumberAt(*entry, index, value, isInteger)) {
        return defaultValue;
    }
    return value;
}

// Stops at the first unreadable value. An entry whose data lies outside the stream, or an ASCII
// entry, gives an empty vector.
std::vector<std::int64_t> TQmTIFFIFDReader::ReadArrayIntegers(std::uint16_t tag) {
    std::vector<std::int64_t> values;
    const TQmTIFFEntry* entry = FindTAG(tag);
    if (entry == nullptr) {
        return values;
    }
    double value = 0;
    bool isInteger = false;
    for (std::uint64_t i = 0; i < entry->Count && NumberAt(*entry, i, value, isInteger); ++i) {
        values.push_back(ClampedInteger(value));
    }
    return values;
}

std::vector<double> TQmTIFFIFDReader::ReadArrayRationals(std::uint16_t tag) {
    std::vector<double> values;
    const TQmTIFFEntry* entry = FindTAG(tag);
    if (entry == nullptr) {
        return values;
    }
    double value = 0;
    bool isInteger = false;
    for (std::uint64_t i = 0; i < entry->Count && NumberAt(*entry, i, value, isInteger); ++i) {
        values.push_back(value);
    }
    return values;
}

// Text without a zero byte is taken whole.
std::string TQmTIFFIFDReader::ReadString(std::uint16_t tag) {
    const std::vector<std::uint8_t> data = ReadRawData(tag);
    const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
    return std::string(data.begin(), end);
}

std::string TQmTIFFIFDReader::ReadWideString(std::uint16_t tag) {
    // Missing data gives an empty vector and so an empty string.
    return Utf16LEToUtf8(ReadRawData(tag));
}

// --- Writer ------------------------------------------------------------------------------------

void ChooseRational(double value, bool isSigned, std::int64_t& numerator,
                    std::int64_t& denominator) {
    // The limits are the 32-bit ranges; the signed low end is kept symmetric at -2147483647.
    const double limit = isSigned ? 2147483647.0 : 4294967295.0;
    const double low = isSigned ? -2147483647.0 : 0.0;
    if (!std::isfinite(value)) {
        value = 0;
    }
    value = std::clamp(value, low, limit);
    // Whole numbers are stored exactly over 1.
    if (value == std::trunc(value)) {
        numerator = static_cast<std::int64_t>(value);
        denominator = 1;
        return;
    }
    // Continued fraction of |value|: the last convergent whose terms still fit is the closest
    // fraction with a denominator that small.
    const double magnitude = std::fabs(value);
    // h0/k0 is the current convergent and h1/k1 the previous one. The seeds make the first step
    // give floor(value)/1.
    std::int64_t h0 = 1, h1 = 0, k0 = 0, k1 = 1;  // convergents h/k
    double rest = magnitude;
    // For 0.75 the convergents are 0/1, 1/1 and then 3/4, which matches exactly and stops the
    // loop.
    for (int step = 0; step < 40; ++step) {
        const double whole = std::floor(rest);
        const double h = whole * static_cast<double>(h0) + static_cast<double>(h1);
        const double k = whole * static_cast<double>(k0) + static_cast<double>(k1);
        // The step stops before a convergent whose numerator or denominator would not fit in 32
        // bits.
        if (h > limit || k > limit) {
            break;
        }
        h1 = h0;
        k1 = k0;
        h0 = static_cast<std::int64_t>(h);
        k0 = static_cast<std::int64_t>(k);
        const double fraction = rest - whole;
        // The step also stops once the remainder vanishes or the convergent is within a relative
        // 1e-12 of the value.
        if (fraction < 1e-12 || std::fabs(static_cast<double>(h0) / static_cast<double>(k0) -
                                          magnitude) <= magnitude * 1e-12) {
            break;
        }
        rest = 1 / fraction;
    }
    // Falls back to the integer part if no convergent was ever accepted.
    if (k0 == 0) {
        h0 = static_cast<std::int64_t>(magnitude);
        k0 = 1;
    }
    // The expansion works on the magnitude; the sign goes back on the numerator only.
    numerator = value < 0 ? -h0 : h0;
    denominator = k0;
}

// Offsets in classic TIFF must be even. A single zero pad byte fixes an odd position, and the
// result is returned relative to base.
std::uint32_t TQmTIFFIFDWriter::AlignedOffset() {
    std::int64_t position = fStream.Position();
    if ((position - fBase) % 2 != 0) {
        const std::uint8_t pad = 0;
        fStream.Write(&pad, 1);
        ++position;
    }
    return static_cast<std::uint32_t>(position - fBase);
}

std::uint32_t TQmTIFFIFDWriter::WriteData(std::span<const std::uint8_t> bytes) {
    const std::uint32_t offset = AlignedOffset();
    fStream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return offset;
}

// Data of up to 4 bytes goes into the entry, left-justified with zeros after it. Longer data is
// written to the stream at once, and the entry keeps its offset.
void TQmTIFFIFDWriter::AddTag(std::uint16_t tag, TQmTIFFType type, std::uint32_t count,
                              std::span<const std::uint8_t> data) {
    TEntry entry{tag, type, count, {}};
    if (data.size() <= 4) {
        std::copy(data.begin(), data.end(), entry.Value);
    } else {
        PutLE32(entry.Value, WriteData(data));
    }
    fEntries.push_back(entry);
}

void TQmTIFFIFDWriter::WriteSingleShort(std::uint16_t tag, std::uint32_t value) {
    std::uint8_t bytes[2];
    PutLE16(bytes, value);
    AddTag(tag, qmttSHORT, 1, bytes);
}

void TQmTIFFIFDWriter::WriteSingleLong(std::uint16_t tag, std::uint32_t value) {
    std::uint8_t bytes[4];
    PutLE32(bytes, value);
    AddTag(tag, qmttLONG, 1, bytes);
}

void TQmTIFFIFDWriter::WriteMultiShort(std::uint16_t tag, std::span<const std::int32_t> values) {
    std::vector<std::uint8_t> bytes(values.size() * 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        PutLE16(bytes.data() + 2 * i, static_cast<std::uint32_t>(values[i]));
    }
    AddTag(tag, qmttSHORT, static_cast<std::uint32_t>(values.size()), bytes);
}

void TQmTIFFIFDWriter::WriteSingleRational(std::uint16_t tag, double value, TQmTIFFType type) {
    WriteMultiRational(tag, std::span<const double>(&value, 1), type);
}

void TQmTIFFIFDWriter::WriteMultiRational(std::uint16_t tag, std::span<const double> values,
                                          TQmTIFFType type) {
    // Each rational takes 8 bytes, so rational data is always written out of line.
    std::vector<std::uint8_t> bytes(values.size() * 8);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::int64_t numerator = 0;
        std::int64_t denominator = 1;
        ChooseRational(values[i], type == qmttSRATIONAL, numerator, denominator);
        // A negative numerator goes through the uint32 cast and is stored as its two's-complement
        // bits.
        PutLE32(bytes.data() + 8 * i, static_cast<std::uint32_t>(numerator));
        PutLE32(bytes.data() + 8 * i + 4, static_cast<std::uint32_t>(denominator));
    }
    AddTag(tag, type, static_cast<std::uint32_t>(values.size()), bytes);
}

void TQmTIFFIFDWriter::WriteString(std::uint16_t tag, const std::string& text) {
    if (text.empty()) {
        return;
    }
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The count includes the terminating zero.
    bytes.push_back(0);
    AddTag(tag, qmttASCII, static_cast<std::uint32_t>(bytes.size()), bytes);
}

void TQmTIFFIFDWriter::WriteWideString(std::uint16_t tag, const std::string& text) {
    if (text.empty()) {
        return;
    }
    std::vector<std::uint16_t> units = Utf8ToUtf16(text);
    units.push_back(0);
    std::vector<std::uint8_t> bytes(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        PutLE16(bytes.data() + 2 * i, units[i]);
    }
    // Stored as BYTE, so the count is in bytes: "Hi" becomes 3 units, 6 bytes.
    AddTag(tag, qmttBYTE, static_cast<std::uint32_t>(bytes.size()), bytes);
}

void TQmTIFFIFDWriter::WriteArrayOfByte(std::uint16_t tag, std::span<const std::uint8_t> bytes,
                                        TQmTIFFType type) {
    if (bytes.empty()) {
        return;
    }
    AddTag(tag, type, static_cast<std::uint32_t>(bytes.size()), bytes);
}

void TQmTIFFIFDWriter::ReorderTags() {
    // A stable sort keeps duplicate tags in the order they were added.
    std::stable_sort(fEntries.begin(), fEntries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
}

std::uint32_t TQmTIFFIFDWriter::WriteDirectory(std::uint32_t nextIFD) {
    ReorderTags();
    // All out-of-line data is already in the stream, so the table follows it at the next even
    // position.
    const std::uint32_t offset = AlignedOffset();
    // The layout is a 2-byte count, 12 bytes per entry, then the 4-byte link to the next
    // directory.
    std::vector<std::uint8_t> bytes(2 + fEntries.size() * 12 + 4);
    PutLE16(bytes.data(), static_cast<std::uint32_t>(fEntries.size()));
    for (std::size_t i = 0; i < fEntries.size(); ++i) {
        std::uint8_t* entry = bytes.data() + 2 + 12 * i;
        PutLE16(entry, fEntries[i].Tag);
        PutLE16(entry + 2, fEntries[i].Type);
        PutLE32(entry + 4, fEntries[i].Count);
        std::memcpy(entry + 8, fEntries[i].Value, 4);
    }
    // The link goes last; 0 ends the directory chain.
    PutLE32(bytes.data() + bytes.size() - 4, nextIFD);
    fStream.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return offset;
}

}  // namespace quillmere
