#pragma once

// What the PSD reader's merged image and its layers share: the colour modes, how the channel
// rows of a mode are gathered into an image container, and how a channel's rows are decoded.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "image/bitmap.h"
#include "image/color.h"

namespace quillmere {

enum TPsdColorMode : std::uint16_t {
    psdmBitmap = 0,
    psdmGrayscale = 1,
    psdmIndexed = 2,
    psdmRGB = 3,
    psdmCMYK = 4,
    psdmMultichannel = 7,
    psdmDuotone = 8,
    psdmLab = 9
};

/// How the samples of a document are stored: mode, bits per sample, the palette of indexed
/// documents.
struct TPsdPixelLayout {
    TPsdColorMode Mode = psdmRGB;
    std::int32_t Depth = 8;
    std::array<TRGB, 256> Palette{};
    /// Keep indexed and grey documents in their own pixel formats.
    bool Native = false;

    /// The channels a pixel is made of; multichannel and duotone documents are read as grey
    /// from their first channel.
    std::int32_t ColourChannels() const;
    /// Whether the reader decodes this mode at this depth: bitmap at 1 bit, indexed at 8, the
    /// other modes at 8, 16 or 32 bits (32-bit samples are floating point).
    bool IsReadable() const;
    /// The pixel format channel rows are gathered in; FinishImage converts it to what the
    /// reader hands out.
    TQmPixelFormat GatherFormat() const;
    /// Bytes of one channel row of `width` samples.
    std::int64_t RowBytes(std::int32_t width) const;
};

/// Writes one row of channel `channel` (samples as the file stores them) into row y of
/// `target`, an image of the layout's GatherFormat.
void PlaceChannelRow(const TPsdPixelLayout& layout, std::int32_t channel,
                     std::span<const std::uint8_t> samples, TQmBitmap& target, std::int32_t y);

/// Converts `width` samples of a channel row to 8 bits: the high byte of 16-bit samples, the
/// clipped floating-point value of 32-bit ones.
void SamplesTo8Bit(std::span<const std::uint8_t> samples, std::int32_t depth, std::int32_t width,
                   std::uint8_t* levels);

/// Converts the gathered image to its final format: 24 bits, or with Native the palette and
/// grey formats as gathered. False when the conversion failed.
bool FinishImage(const TPsdPixelLayout& layout, TQmBitmap& image);

/// Where the rows of one channel are: uncoded rows one after the other, or PackBits rows whose
/// byte counts (16-bit, 32-bit in large documents) stand in `Counts`.
struct TPsdChannelData {
    bool Coded = false;
    std::span<const std::uint8_t> Counts;
    std::int32_t CountSize = 2;
    std::span<const std::uint8_t> Rows;
};

/// Decodes `height` rows of `rowBytes` bytes and hands each to `place`, which answers whether to
/// go on (false when the read was cancelled). False, after the rows that could be decoded, when
/// the data is too short, a coded row does not fill its width or `place` stopped it.
bool DecodeChannelRows(
    const TPsdChannelData& data, std::int32_t height, std::size_t rowBytes,
    const std::function<bool(std::int32_t y, std::span<const std::uint8_t> row)>& place);

/// The number of bytes the coded rows of a channel take, from its byte counts.
std::uint64_t CodedRowsSize(std::span<const std::uint8_t> counts, std::int32_t countSize);

}  // namespace quillmere
