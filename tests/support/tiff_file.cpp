/*
 * Builds and parses minimal TIFF files for tests, and round-trips them through libtiff's tiffcp
 * tool. WriteTiffStrips lays out an 8-byte little-endian header, then the strip data, then any
 * value arrays too long to fit in an entry, then a single directory whose offset is patched into
 * the header. ReadTiffStrips checks the byte-order mark, and ReadFirstDirectory gathers every
 * SHORT and LONG field of the first directory into a map. ReadTiffStrips then fills a TTiffStrips
 * from that map, using TIFF defaults for absent tags, and copies out the strips. CopyWithTiffcp
 * links the two through files placed in a caller-given folder.
 */
#include "tests/support/tiff_file.h"

#include <algorithm>
#include <map>

#include "tests/support/bytes.h"
#include "tests/support/external_tools.h"

namespace quillmere::testing {

namespace {

// ReadFirstDirectory decodes only ftShort and ftLong; the writer also emits ftRational as
// numerator/denominator pairs held in Values.
enum TFieldType : std::uint16_t { ftShort = 3, ftLong = 4, ftRational = 5 };

struct TEntry {
    std::uint16_t Tag;
    std::uint16_t Type;
    std::vector<std::uint32_t> Values;

    // A rational takes two stored words, so {72, 1} gives Count 1 but Bytes 8, which forces it out
    // of line.
    std::uint32_t Count() const {
        return static_cast<std::uint32_t>(Type == ftRational ? Values.size() / 2 : Values.size());
    }
    std::size_t Bytes() const { return Values.size() * (Type == ftShort ? 2 : 4); }
};

class TFileReader {
  public:
    TFileReader(std::span<const std::uint8_t> file, bool bigEndian)
        : fFile(file), fBigEndian(bigEndian) {}

    // Subtracts from the size instead of adding `at + count`, so a huge count cannot wrap; with
    // size 10, at 8 and count 4, 4 > 2 fails.
    bool Has(std::uint64_t at, std::uint64_t count) const {
        return at <= fFile.size() && count <= fFile.size() - at;
    }
    std::uint32_t U16(std::size_t at) const {
        // Does no bounds checking of its own; every caller first proves the range with Has.
        return fBigEndian ? (fFile[at] << 8) | fFile[at + 1] : (fFile[at + 1] << 8) | fFile[at];
    }
    std::uint32_t U32(std::size_t at) const {
        return fBigEndian ? (U16(at) << 16) | U16(at + 2) : (U16(at + 2) << 16) | U16(at);
    }

  private:
    std::span<const std::uint8_t> fFile;
    bool fBigEndian;
};

std::optional<std::map<std::uint16_t, std::vector<std::uint32_t>>> ReadFirstDirectory(
    std::span<const std::uint8_t> file, bool bigEndian) {
    const TFileReader reader(file, bigEndian);
    // The header holds the byte-order mark, then 42 at offset 2, then the first directory offset
    // at 4.
    if (!reader.Has(0, 8) || reader.U16(2) != 42) {
        return std::nullopt;
    }
    const std::uint32_t directory = reader.U32(4);
    if (!reader.Has(directory, 2)) {
        return std::nullopt;
    }
    const std::uint32_t count = reader.U16(directory);
    // Each entry is 12 bytes: tag, type, count, then either the value itself or its offset.
    if (!reader.Has(directory + 2, std::uint64_t{count} * 12)) {
        return std::nullopt;
    }
    std::map<std::uint16_t, std::vector<std::uint32_t>> tags;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = directory + 2 + i * 12;
        const auto tag = static_cast<std::uint16_t>(reader.U16(entry));
        const std::uint32_t type = reader.U16(entry + 2);
        const std::uint32_t values = reader.U32(entry + 4);
        // Entries of any other type, rationals included, are skipped and never appear in the map.
        const std::uint32_t size = type == ftShort ? 2 : type == ftLong ? 4 : 0;
        if (size == 0) {
            continue;
        }
        const std::uint64_t bytes = std::uint64_t{values} * size;
        // Values fitting in 4 bytes sit inline in the entry's last field; for example two shorts
        // are inline, while three shorts (6 bytes) are read at the stored offset.
        const std::size_t at = bytes <= 4 ? entry + 8 : reader.U32(entry + 8);
        if (!reader.Has(at, bytes)) {
            return std::nullopt;
        }
        // A tag that appears twice appends its values to the same list.
        std::vector<std::uint32_t>& list = tags[tag];
        for (std::uint32_t v = 0; v < values; ++v) {
            list.push_back(size == 2 ? reader.U16(at + v * 2) : reader.U32(at + v * 4));
        }
    }
    return tags;
}

}  // namespace

std::vector<std::uint8_t> WriteTiffStrips(const TTiffStrips& image) {
    TByteSink out;
    // The directory offset is written as 0 for now and patched once the directory's position is
    // known.
    out.Data() = {'I', 'I'};
    out.U16(42);
    out.U32(0);
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> counts;
    // Strips follow the 8-byte header directly, and each offset is the strip's position in the
    // buffer.
    for (const std::vector<std::uint8_t>& strip : image.Strips) {
        offsets.push_back(static_cast<std::uint32_t>(out.Data().size()));
        counts.push_back(static_cast<std::uint32_t>(strip.size()));
        out.Data().insert(out.Data().end(), strip.begin(), strip.end());
    }
    // BitsPerSample repeats once per sample, so three 8-bit samples give {8, 8, 8}, which is 6
    // bytes and goes out of line. PlanarConfiguration (284) is always written as 1.
    std::vector<TEntry> entries = {
        {256, ftLong, {image.Width}},
        {257, ftLong, {image.Height}},
        {258, ftShort, std::vector<std::uint32_t>(image.SamplesPerPixel, image.BitsPerSample)},
        {259, ftShort, {image.Compression}},
        {262, ftShort, {image.Photometric}},
        {266, ftShort, {image.FillOrder}},
        {273, ftLong, offsets},
        {277, ftShort, {image.SamplesPerPixel}},
        {278, ftLong, {image.RowsPerStrip}},
        {279, ftLong, counts},
        {284, ftShort, {1}},
    };
    // Compression 3 gets a T4Options field and compression 4 a zero T6Options field.
    if (image.Compression == 3) {
        entries.push_back({292, ftLong, {image.T4Options}});
    }
    if (image.Compression == 4) {
        entries.push_back({293, ftLong, {0}});
    }
    if (image.Predictor != 1) {
        entries.push_back({317, ftShort, {image.Predictor}});
    }
    if (image.SampleFormat != 1) {
        entries.push_back(
            {339, ftShort, std::vector<std::uint32_t>(image.SamplesPerPixel, image.SampleFormat)});
    }
    // Extra fields are added without checks, so one that repeats a built-in tag produces two
    // entries.
    for (const TTiffField& field : image.ExtraFields) {
        entries.push_back({field.Tag, field.Type, field.Values});
    }
    // Sorting is needed because the optional and extra fields are appended after the fixed list,
    // and TIFF directories list their tags in ascending order.
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
    // Value arrays that do not fit an entry go before the directory.
    std::vector<std::uint32_t> valueOffsets;
    for (const TEntry& entry : entries) {
        const std::size_t size = entry.Bytes();
        // Each array starts at an even offset. An offset is recorded for every entry, inline ones
        // included, so valueOffsets[i] stays aligned with entries[i].
        if (out.Data().size() % 2 != 0) {
            out.Data().push_back(0);
        }
        valueOffsets.push_back(static_cast<std::uint32_t>(out.Data().size()));
        if (size > 4) {
            for (std::uint32_t value : entry.Values) {
                entry.Type == ftShort ? out.U16(value) : out.U32(value);
            }
        }
    }
    if (out.Data().size() % 2 != 0) {
        out.Data().push_back(0);
    }
    out.Patch32(4, static_cast<std::uint32_t>(out.Data().size()));
    out.U16(static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TEntry& entry = entries[i];
        out.U16(entry.Tag);
        out.U16(entry.Type);
        out.U32(entry.Count());
        if (entry.Bytes() > 4) {
            out.U32(valueOffsets[i]);
        } else if (entry.Type == ftShort) {
            out.U16(entry.Values[0]);
            out.U16(entry.Values.size() > 1 ? entry.Values[1] : 0);
        } else {
            out.U32(entry.Values[0]);
        }
    }
    // A next-directory offset of zero ends the chain after this one image.
    out.U32(0);
    return out.Data();
}

std::optional<TTiffStrips> ReadTiffStrips(std::span<const std::uint8_t> file) {
    if (file.size() < 8 || file[0] != file[1] || (file[0] != 'I' && file[0] != 'M')) {
        return std::nullopt;
    }
    TTiffStrips image;
    image.BigEndian = file[0] == 'M';
    const auto tags = ReadFirstDirectory(file, image.BigEndian);
    if (!tags) {
        return std::nullopt;
    }
    // Returns the first value of a tag, or the fallback when the tag is absent or has no values.
    auto value = [&](std::uint16_t tag, std::uint32_t fallback) {
        const auto found = tags->find(tag);
        return found == tags->end() || found->second.empty() ? fallback : found->second[0];
    };
    const std::uint32_t planar = value(284, 1);
    // Rejects tiled files (tag 322), unknown planar layouts and files without strip offsets or
    // byte counts.
    if (tags->count(322) != 0 || (planar != 1 && planar != 2) || tags->count(273) == 0 ||
        tags->count(279) == 0) {
        return std::nullopt;
    }
    image.Width = value(256, 0);
    image.Height = value(257, 0);
    image.BitsPerSample = static_cast<std::uint16_t>(value(258, 1));
    image.SamplesPerPixel = static_cast<std::uint16_t>(value(277, 1));
    image.Photometric = static_cast<std::uint16_t>(value(262, 1));
    image.Compression = static_cast<std::uint16_t>(value(259, 1));
    image.Predictor = static_cast<std::uint16_t>(value(317, 1));
    image.FillOrder = static_cast<std::uint16_t>(value(266, 1));
    image.T4Options = value(292, 0);
    image.SampleFormat = static_cast<std::uint16_t>(value(339, 1));
    image.SeparatePlanes = planar == 2;
    // RowsPerStrip defaults to Height and is capped by it, so a stored 4294967295 for a single
    // strip becomes Height.
    image.RowsPerStrip = std::min(value(278, image.Height), image.Height);
    const std::vector<std::uint32_t>& offsets = tags->at(273);
    const std::vector<std::uint32_t>& counts = tags->at(279);
    const TFileReader reader(file, image.BigEndian);
    // When the offset and count lists differ in length, only as many strips as the shorter list
    // are taken.
    for (std::size_t i = 0; i < offsets.size() && i < counts.size(); ++i) {
        if (!reader.Has(offsets[i], counts[i])) {
            return std::nullopt;
        }
        image.Strips.emplace_back(file.begin() + offsets[i], file.begin() + offsets[i] + counts[i]);
    }
    // This check runs after the strips are copied, so zero dimensions reject the file even when
    // its strips are well formed.
    if (image.Width == 0 || image.Height == 0 || image.RowsPerStrip == 0) {
        return std::nullopt;
    }
    return image;
}

std::optional<TTiffStrips> CopyWithTiffcp(const TTiffStrips& image, const std::string& options,
                                          const std::filesystem::path& folder) {
    const std::filesystem::path input = folder / "tiffcp-input.tif";
    WriteFileBytes(input, WriteTiffStrips(image));
    return CopyWithTiffcp(input, options, folder);
}

std::optional<TTiffStrips> CopyWithTiffcp(const std::filesystem::path& file,
                                          const std::string& options,
                                          const std::filesystem::path& folder) {
    const std::filesystem::path output = folder / "tiffcp-output.tif";
    // Clears the previous output so that nothing left from an earlier run can be read back as this
    // copy.
    std::filesystem::remove(output);
    // The options are inserted unquoted so they can hold several arguments, and tiffcp's error
    // output is discarded.
    const TCommandResult run = RunCommand("tiffcp " + options + " " + Quoted(file) + " " +
                                          Quoted(output) + " 2>/dev/null");
    if (run.ExitCode != 0) {
        return std::nullopt;
    }
    return ReadTiffStrips(ReadFileBytes(output));
}

}  // namespace quillmere::testing
