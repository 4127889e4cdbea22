#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillmere::testing {

/// A directory field of SHORT (3), LONG (4) or RATIONAL (5: numerator and denominator in turn)
/// values.
struct TTiffField {
    std::uint16_t Tag = 0;
    std::uint16_t Type = 3;
    std::vector<std::uint32_t> Values;
};

/// Just enough of a TIFF file to hand coded strips to libtiff and to take strips from it: one
/// image, strips of contiguous samples (or, as read, of separate planes one after the other).
struct TTiffStrips {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint16_t BitsPerSample = 8;
    std::uint16_t SamplesPerPixel = 1;
    std::uint16_t Photometric = 1;
    std::uint16_t Compression = 1;
    std::uint16_t Predictor = 1;
    std::uint16_t FillOrder = 1;
    std::uint32_t T4Options = 0;
    std::uint32_t RowsPerStrip = 0;
    std::uint16_t SampleFormat = 1;
    bool SeparatePlanes = false;
    bool BigEndian = false;
    std::vector<std::vector<std::uint8_t>> Strips;
    /// Further fields for the writer (YCbCrSubSampling, table offsets ...), written as they stand.
    std::vector<TTiffField> ExtraFields;

    std::size_t RowBytes() const {
        return (std::size_t{Width} * BitsPerSample * SamplesPerPixel + 7) / 8;
    }
    /// Rows of strip `index`; the last strip may be short.
    std::uint32_t RowsInStrip(std::size_t index) const {
        const std::uint64_t first = std::uint64_t{RowsPerStrip} * index;
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(RowsPerStrip, Height - first));
    }
};

/// A little-endian TIFF file holding `image`.
std::vector<std::uint8_t> WriteTiffStrips(const TTiffStrips& image);

/// The first image of a TIFF file of either byte order; nothing for tiles or a structure this
/// reader does not follow.
std::optional<TTiffStrips> ReadTiffStrips(std::span<const std::uint8_t> file);

/// Writes `image` into `folder`, has libtiff's tiffcp copy it with `options` (say "-c none") and
/// reads the copy; nothing when tiffcp fails.
std::optional<TTiffStrips> CopyWithTiffcp(const TTiffStrips& image, const std::string& options,
                                          const std::filesystem::path& folder);

/// The same for a file as it stands.
std::optional<TTiffStrips> CopyWithTiffcp(const std::filesystem::path& file,
                                          const std::string& options,
                                          const std::filesystem::path& folder);

}  // namespace quillmere::testing
