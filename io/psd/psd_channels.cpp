/*
 * Turns the channel rows of a PSD document into the program's image containers. TPsdPixelLayout
 * decides from the mode and depth which pixel format the rows are gathered in. DecodeChannelRows
 * walks one channel's rows, unpacking PackBits rows when coded, and passes each row to a caller's
 * callback. PlaceChannelRow writes one channel row into the gathered image, converting 16-bit and
 * float samples to 8 bits where the format needs it. FinishImage then brings CMYK and Lab to
 * 24-bit RGB, or attaches the palette to a native indexed image.
 */
#include "io/psd/psd_channels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "io/byte_order.h"
#include "io/codecs/packbits.h"

namespace quillmere {

namespace {

/// A 32-bit sample: a big-endian float, 0.0 black to 1.0 white; values outside are clipped and
/// a value that is not a number reads as black.
std::uint8_t FloatSampleTo8(const std::uint8_t* bytes) {
    const float value = std::bit_cast<float>(GetBE32(bytes));
    if (std::isnan(value)) {
        return 0;
    }
    // For example, 0.5 gives 127.5, which rounds to 128; 2.0 clips to 255 and -1.0 to 0.
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

/// Sample x of the row at 8 bits: the high byte of 16-bit samples, the clipped float of 32-bit.
std::uint8_t Sample8(std::span<const std::uint8_t> samples, std::int32_t depth, std::int32_t x) {
    const auto i = static_cast<std::size_t>(x);
    switch (depth) {
        case 16:
            // 16-bit samples are big-endian, so the high byte comes first: bytes 0x12 0x34 give
            // 0x12.
            return samples[2 * i];
        case 32:
            return FloatSampleTo8(samples.data() + 4 * i);
        default:
            return samples[i];
    }
}

void PlaceBits(std::span<const std::uint8_t> samples, std::int32_t width, std::uint8_t* row) {
    // In a PSD bitmap a set bit is black; in qm1g it is white.
    const auto bytes = static_cast<std::size_t>((width + 7) / 8);
    for (std::size_t i = 0; i < bytes; ++i) {
        // Whole bytes are inverted, so the padding bits past the width are flipped as well.
        row[i] = static_cast<std::uint8_t>(~samples[i]);
    }
}

void PlaceGrey16(std::span<const std::uint8_t> samples, std::int32_t width, std::uint8_t* row) {
    for (std::int32_t x = 0; x < width; ++x) {
        const auto i = static_cast<std::size_t>(x);
        // The file's big-endian bytes 0x12 0x34 are stored as 0x34 0x12 in the container.
        PutLE16(row + 2 * i, GetBE16(samples.data() + 2 * i));
    }
}

}  // namespace

void SamplesTo8Bit(std::span<const std::uint8_t> samples, std::int32_t depth, std::int32_t width,
                   std::uint8_t* levels) {
    for (std::int32_t x = 0; x < width; ++x) {
        levels[x] = Sample8(samples, depth, x);
    }
}

std::int32_t TPsdPixelLayout::ColourChannels() const {
    switch (Mode) {
        case psdmRGB:
        case psdmLab:
            return 3;
        case psdmCMYK:
            return 4;
        default:
            return 1;
    }
}

bool TPsdPixelLayout::IsReadable() const {
    switch (Mode) {
        case psdmBitmap:
            return Depth == 1;
        case psdmIndexed:
            return Depth == 8;
        case psdmGrayscale:
        case psdmRGB:
        case psdmCMYK:
        case psdmMultichannel:
        case psdmDuotone:
        case psdmLab:
            return Depth == 8 || Depth == 16 || Depth == 32;
    }
    // Reached for mode values read from a file that match none of the listed modes.
    return false;
}

TQmPixelFormat TPsdPixelLayout::GatherFormat() const {
    switch (Mode) {
        case psdmBitmap:
            return qm1g;
        case psdmIndexed:
            return Native ? qm8p : qm24RGB;
        case psdmCMYK:
            return qmCMYK;
        case psdmLab:
            return qmCIELab;
        case psdmRGB:
            return qm24RGB;
        default:
            // Grey, multichannel and duotone land here. Natively, only 16-bit documents keep
            // qm16g; 8- and 32-bit ones are gathered as qm8g.
            return !Native ? qm24RGB : Depth == 16 ? qm16g : qm8g;
    }
}

std::int64_t TPsdPixelLayout::RowBytes(std::int32_t width) const {
    // The product is taken in 64 bits, so large widths at 32 bits cannot overflow. A width of 10
    // at 1 bit gives 2 bytes; a width of 3 at 32 bits gives 12.
    return (std::int64_t{width} * Depth + 7) / 8;
}

void PlaceChannelRow(const TPsdPixelLayout& layout, std::int32_t channel,
                     std::span<const std::uint8_t> samples, TQmBitmap& target, std::int32_t y) {
    std::uint8_t* row = target.RowPointer(y);
    const std::int32_t width = target.Width();
    const std::int32_t depth = layout.Depth;
    switch (target.PixelFormat()) {
        case qm1g:
            // Bitmap documents have a single channel, so `channel` is not consulted in this case
            // or the grey and palette cases below.
            PlaceBits(samples, width, row);
            return;
        case qm16g:
            PlaceGrey16(samples, width, row);
            return;
        case qm8g:
        case qm8p:
            // For qm8p the 8-bit sample is the palette index itself, kept as stored.
            for (std::int32_t x = 0; x < width; ++x) {
                row[x] = Sample8(samples, depth, x);
            }
            return;
        case qmCMYK:
            // Both store ink inverted: 255 is no ink.
            for (std::int32_t x = 0; x < width; ++x) {
                row[4 * x + channel] = Sample8(samples, depth, x);
            }
            return;
        case qmCIELab:
            // a* and b* are stored with 128 (32768) for zero; the container holds them signed.
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint8_t value = Sample8(samples, depth, x);
                // XOR with 0x80 turns the 128-centred value into a signed byte: 128 becomes 0, 130
                // becomes 2, and 126 becomes 0xFE (-2). Lightness (channel 0) is unsigned and
                // copied as is.
                row[3 * x + channel] =
                    channel == 0 ? value : static_cast<std::uint8_t>(value ^ 0x80);
            }
            return;
        default:
            break;
    }
    // Only qm24RGB targets get this far; they come from RGB, non-native indexed and non-native
    // grey-like documents.
    auto* pixels = reinterpret_cast<TRGB*>(row);
    if (layout.Mode == psdmRGB) {
        // The container stores blue, green, red.
        for (std::int32_t x = 0; x < width; ++x) {
            row[3 * x + 2 - channel] = Sample8(samples, depth, x);
        }
    } else if (layout.Mode == psdmIndexed) {
        for (std::int32_t x = 0; x < width; ++x) {
            // The raw byte indexes the palette directly; indexed documents are readable only at 8
            // bits.
            pixels[x] = layout.Palette[samples[static_cast<std::size_t>(x)]];
        }
    } else {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t level = Sample8(samples, depth, x);
            // Grey-like modes are read from one channel, whose level fills all three colours.
            pixels[x] = TRGB{level, level, level};
        }
    }
}

bool FinishImage(const TPsdPixelLayout& layout, TQmBitmap& image) {
    const TQmPixelFormat format = image.PixelFormat();
    if (format == qmCMYK || format == qmCIELab) {
        image.SetPixelFormat(qm24RGB);
        // Returns whether the conversion actually produced qm24RGB.
        return image.PixelFormat() == qm24RGB;
    }
    if (format == qm8p) {
        // All 256 palette entries are copied, whatever number the file defined.
        image.PaletteBuffer().assign(layout.Palette.begin(), layout.Palette.end());
    }
    return true;
}

std::uint64_t CodedRowsSize(std::span<const std::uint8_t> counts, std::int32_t countSize) {
    std::uint64_t total = 0;
    // Only whole entries are summed and a trailing partial entry is ignored. For example, counts
    // 00 05 00 07 with a size of 2 give 12. The 64-bit total keeps the sum of 32-bit counts from
    // overflowing.
    for (std::size_t i = 0; i + static_cast<std::size_t>(countSize) <= counts.size();
         i += static_cast<std::size_t>(countSize)) {
        total += countSize == 4 ? GetBE32(counts.data() + i) : GetBE16(counts.data() + i);
    }
    return total;
}

bool DecodeChannelRows(
    const TPsdChannelData& data, std::int32_t height, std::size_t rowBytes,
    const std::function<bool(std::int32_t y, std::span<const std::uint8_t> row)>& place) {
    std::vector<std::uint8_t> row(rowBytes);
    const auto countSize = static_cast<std::size_t>(data.CountSize);
    std::size_t offset = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        std::size_t length = rowBytes;
        if (data.Coded) {
            const std::size_t entry = static_cast<std::size_t>(y) * countSize;
            // A count table too short for this row stops decoding, after the rows already handed
            // on.
            if (entry + countSize > data.Counts.size()) {
                return false;
            }
            length = countSize == 4 ? GetBE32(data.Counts.data() + entry)
                                    : GetBE16(data.Counts.data() + entry);
        }
        // Written as a subtraction so that it cannot overflow; offset never passes Rows.size().
        // With counts 4, 3, 5 the rows start at offsets 0, 4 and 7.
        if (length > data.Rows.size() - offset) {
            return false;
        }
        const std::span<const std::uint8_t> source = data.Rows.subspan(offset, length);
        offset += length;
        if (!data.Coded) {
            // Uncoded rows are handed on as views into the file data, without copying.
            if (!place(y, source)) {
                return false;
            }
        } else if (PackBitsDecode(source, row).Status != qmdsComplete || !place(y, row)) {
            return false;
        }
    }
    return true;
}

}  // namespace quillmere
