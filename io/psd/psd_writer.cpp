#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "image/global_settings.h"
#include "io/byte_order.h"
#include "io/codecs/byte_buffer.h"
#include "io/codecs/packbits.h"
#include "io/exif.h"
#include "io/opaque_copy.h"
#include "io/psd/psd.h"
#include "io/psd/psd_channels.h"

namespace quillmere {

namespace {

/// Version 1 documents are at most this many pixels wide and high.
constexpr std::int32_t LargestVersion1Side = 30000;
/// The name this program signs its files with, as writer and as reader, in the version
/// information resource.
constexpr std::u16string_view ProgramName = u"Quillmere";
/// Coded rows are handed to the stream in blocks of about this size.
constexpr std::size_t FlushSize = 1 << 20;

/// How the bitmap's pixels are laid out in the file.
struct TPsdPlan {
    TPsdColorMode Mode = psdmRGB;
    std::int32_t Channels = 3;
    std::int32_t Depth = 8;
    std::int32_t Version = 1;

    std::int32_t CountSize() const { return Version == 2 ? 4 : 2; }
};

std::optional<TPsdPlan> PlanFor(const TQmBitmap& image, const TQmIOParams& params) {
    TPsdPlan plan;
    switch (image.PixelFormat()) {
        case qm1g:
            plan = {psdmBitmap, 1, 1};
            break;
        case qm8p:
            plan = {psdmIndexed, 1, 8};
            break;
        case qm8g:
            plan = {psdmGrayscale, 1, 8};
            break;
        case qm16g:
            plan = {psdmGrayscale, 1, 16};
            break;
        case qm24RGB:
        case qm32RGB:
            // The fourth byte of qm32RGB is not alpha: only the colours are written.
            plan = {psdmRGB, 3, 8};
            break;
        case qm48RGB:
            plan = {psdmRGB, 3, 16};
            break;
        case qmCMYK:
            plan = {psdmCMYK, 4, 8};
            break;
        case qmCIELab:
            plan = {psdmLab, 3, 8};
            break;
        default:
            return std::nullopt;
    }
    // Version 1 cannot describe larger images, and its 16-bit byte counts could not hold
    // their coded rows.
    const bool large = image.Width() > LargestVersion1Side || image.Height() > LargestVersion1Side;
    plan.Version = params.PSD_LargeDocumentFormat || large ? 2 : 1;
    return plan;
}

// --- Building blocks ---------------------------------------------------------------------------

void Put16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void Put32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    Put16(bytes, value >> 16);
    Put16(bytes, value);
}

/// A Unicode string: its length in UTF-16 units, then the units big-endian.
void PutUnicode(std::vector<std::uint8_t>& bytes, std::u16string_view text) {
    Put32(bytes, static_cast<std::uint32_t>(text.size()));
    for (const char16_t unit : text) {
        Put16(bytes, unit);
    }
}

std::vector<std::uint8_t> Header(const TQmBitmap& image, const TPsdPlan& plan) {
    std::vector<std::uint8_t> bytes{'8', 'B', 'P', 'S'};
    Put16(bytes, static_cast<std::uint32_t>(plan.Version));
    bytes.insert(bytes.end(), 6, 0);
    Put16(bytes, static_cast<std::uint32_t>(plan.Channels));
    Put32(bytes, static_cast<std::uint32_t>(image.Height()));
    Put32(bytes, static_cast<std::uint32_t>(image.Width()));
    Put16(bytes, static_cast<std::uint32_t>(plan.Depth));
    Put16(bytes, plan.Mode);
    return bytes;
}

/// The colour mode data: for indexed images 256 reds, 256 greens, 256 blues.
std::vector<std::uint8_t> ColourModeData(const TQmBitmap& image, const TPsdPlan& plan) {
    std::vector<std::uint8_t> bytes;
    if (plan.Mode != psdmIndexed) {
        Put32(bytes, 0);
        return bytes;
    }
    Put32(bytes, 768);
    std::array<std::uint8_t, 768> table{};
    const std::vector<TRGB>& palette = image.PaletteBuffer();
    for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
        table[i] = palette[i].r;
        table[256 + i] = palette[i].g;
        table[512 + i] = palette[i].b;
    }
    bytes.insert(bytes.end(), table.begin(), table.end());
    return bytes;
}

void AddResource(std::vector<std::uint8_t>& bytes, std::uint16_t id,
                 std::span<const std::uint8_t> data) {
    bytes.insert(bytes.end(), {'8', 'B', 'I', 'M'});
    Put16(bytes, id);
    Put16(bytes, 0);  // empty name, padded to two bytes
    Put32(bytes, static_cast<std::uint32_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) {
        bytes.push_back(0);
    }
}

std::vector<std::uint8_t> ResolutionInfo(const TQmIOParams& params) {
    const TQmGlobalSettings& settings = QmGlobalSettings();
    // A resolution of 0 (an image that never had one) is not a resolution: the default stands in.
    const std::int32_t dpiX = params.DpiX() > 0 ? params.DpiX() : settings.DefaultDPIX;
    const std::int32_t dpiY = params.DpiY() > 0 ? params.DpiY() : settings.DefaultDPIY;
    std::vector<std::uint8_t> bytes;
    Put32(bytes, static_cast<std::uint32_t>(dpiX) << 16);
    Put16(bytes, 1);  // pixels per inch
    Put16(bytes, 1);  // width shown in inches
    Put32(bytes, static_cast<std::uint32_t>(dpiY) << 16);
    Put16(bytes, 1);
    Put16(bytes, 1);
    return bytes;
}

/// The palette entry Photoshop is to show as transparent: 255 as long as no pixel uses that
/// entry. An image that uses all 256 entries gets 0xFFFF, which names no entry, rather than
/// losing one of its colours.
std::vector<std::uint8_t> TransparencyIndex(const TQmBitmap& image) {
    bool entry255Used = false;
    for (std::int32_t y = 0; y < image.Height() && !entry255Used; ++y) {
        const std::uint8_t* row = image.RowPointer(y);
        entry255Used =
            std::find(row, row + image.Width(), std::uint8_t{255}) != row + image.Width();
    }
    std::vector<std::uint8_t> bytes;
    Put16(bytes, entry255Used ? 0xFFFF : 255);
    return bytes;
}

/// The width and height of a JPEG stream, from its first start-of-frame segment.
std::optional<std::array<std::uint32_t, 2>> JpegSize(std::span<const std::uint8_t> jpeg) {
    std::size_t offset = 2;
    while (offset + 9 <= jpeg.size()) {
        if (jpeg[offset] != 0xFF) {
            return std::nullopt;
        }
        const std::uint8_t marker = jpeg[offset + 1];
        const std::size_t length = GetBE16(jpeg.data() + offset + 2);
        const bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            return std::array<std::uint32_t, 2>{GetBE16(jpeg.data() + offset + 7),
                                                GetBE16(jpeg.data() + offset + 5)};
        }
        offset += 2 + length;
    }
    return std::nullopt;
}

/// The thumbnail resource: format 1 (JPEG), width, height, bytes per 24-bit row, their total,
/// the JPEG size, 24 bits, one plane, then the JPEG stream.
std::optional<std::vector<std::uint8_t>> Thumbnail(const std::vector<std::uint8_t>& jpeg) {
    const auto size = JpegSize(jpeg);
    if (!size) {
        return std::nullopt;
    }
    const auto [width, height] = *size;
    const std::uint32_t rowBytes = (width * 24 + 31) / 32 * 4;
    std::vector<std::uint8_t> bytes;
    Put32(bytes, 1);
    Put32(bytes, width);
    Put32(bytes, height);
    Put32(bytes, rowBytes);
    Put32(bytes, rowBytes * height);
    Put32(bytes, static_cast<std::uint32_t>(jpeg.size()));
    Put16(bytes, 24);
    Put16(bytes, 1);
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    return bytes;
}

std::vector<std::uint8_t> VersionInfo(bool hasMergedImage) {
    std::vector<std::uint8_t> bytes;
    Put32(bytes, 1);
    bytes.push_back(hasMergedImage ? 1 : 0);
    PutUnicode(bytes, ProgramName);
    PutUnicode(bytes, ProgramName);
    Put32(bytes, 1);
    return bytes;
}

/// The image resources, in the order Photoshop writes them, with their section length first.
std::vector<std::uint8_t> ImageResources(const TQmBitmap& image, const TQmIOParams& params,
                                         const TPsdPlan& plan) {
    std::vector<std::uint8_t> blocks;
    AddResource(blocks, 1005, ResolutionInfo(params));
    if (plan.Mode == psdmIndexed) {
        AddResource(blocks, 1047, TransparencyIndex(image));
    }
    if (!params.IPTC_Info.IsEmpty()) {
        AddResource(blocks, 1028, params.IPTC_Info.Records);
    }
    if (!params.InputICCProfile.IsEmpty()) {
        AddResource(blocks, 1039, params.InputICCProfile.Raw());
    }
    if (const auto thumbnail = Thumbnail(params.EXIF_Thumbnail)) {
        AddResource(blocks, 1036, *thumbnail);
    }
    AddResource(blocks, 1057, VersionInfo(params.PSD_HasMergedImage));
    if (!params.XMP_Info.empty()) {
        const auto* xmp = reinterpret_cast<const std::uint8_t*>(params.XMP_Info.data());
        AddResource(blocks, 1060, {xmp, params.XMP_Info.size()});
    }
    if (params.EXIF_HasEXIFData) {
        AddResource(blocks, 1058, WriteExifBlock(params, true));
    }
    std::vector<std::uint8_t> bytes;
    Put32(bytes, static_cast<std::uint32_t>(blocks.size()));
    bytes.insert(bytes.end(), blocks.begin(), blocks.end());
    return bytes;
}

// --- Channel rows ------------------------------------------------------------------------------

/// Gathers channel `channel` of row y in the file's sample layout.
void ChannelRow(const TQmBitmap& image, std::int32_t y, std::int32_t channel,
                std::vector<std::uint8_t>& row) {
    const std::uint8_t* pixels = image.RowPointer(y);
    const std::int32_t width = image.Width();
    std::uint8_t* out = row.data();
    switch (image.PixelFormat()) {
        case qm1g: {
            // In a PSD bitmap a set bit is black.
            for (std::size_t i = 0; i < row.size(); ++i) {
                out[i] = static_cast<std::uint8_t>(~pixels[i]);
            }
            if (width % 8 != 0) {
                out[row.size() - 1] &= static_cast<std::uint8_t>(0xFF00 >> (width % 8));
            }
            return;
        }
        case qm8p:
        case qm8g:
            std::memcpy(out, pixels, row.size());
            return;
        case qm16g:
            for (std::int32_t x = 0; x < width; ++x) {
                PutBE16(out + 2 * x, GetLE16(pixels + 2 * x));
            }
            return;
        case qm24RGB:
        case qm32RGB: {
            const std::int32_t stride = image.PixelFormat() == qm24RGB ? 3 : 4;
            const std::uint8_t* sample = pixels + (2 - channel);
            for (std::int32_t x = 0; x < width; ++x, sample += stride) {
                out[x] = *sample;
            }
            return;
        }
        case qm48RGB:
            for (std::int32_t x = 0; x < width; ++x) {
                PutBE16(out + 2 * x, GetLE16(pixels + 6 * x + 2 * channel));
            }
            return;
        case qmCMYK:
            for (std::int32_t x = 0; x < width; ++x) {
                out[x] = pixels[4 * x + channel];
            }
            return;
        case qmCIELab:
            // a* and b* are held signed; the file stores them with 128 for zero.
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint8_t value = pixels[3 * x + channel];
                out[x] = channel == 0 ? value : static_cast<std::uint8_t>(value ^ 0x80);
            }
            return;
        default:
            return;
    }
}

/// Writes to the stream, remembering a short write as a failure.
class TPsdOutput {
  public:
    TPsdOutput(TQmStream& stream, const TProgressRec& progress)
        : fStream(stream), fProgress(progress) {}

    void Write(std::span<const std::uint8_t> bytes) {
        const auto count = static_cast<std::int64_t>(bytes.size());
        if (fStream.Write(bytes.data(), count) != count) {
            fProgress.Abort();
        }
    }
    std::int64_t Position() const { return fStream.Position(); }
    void Seek(std::int64_t position) { fStream.Seek(position); }

  private:
    TQmStream& fStream;
    const TProgressRec& fProgress;
};

/// The merged image: compression 1, the byte count of every row of every channel (filled in
/// once the rows are coded), then the PackBits rows, channel after channel.
void WriteImageData(TPsdOutput& out, const TQmBitmap& image, const TPsdPlan& plan,
                    const TProgressRec& progress) {
    const std::vector<std::uint8_t> compression{0, 1};
    out.Write(compression);
    const auto rows =
        static_cast<std::size_t>(image.Height()) * static_cast<std::size_t>(plan.Channels);
    std::vector<std::uint8_t> counts(rows * static_cast<std::size_t>(plan.CountSize()), 0);
    const std::int64_t countsAt = out.Position();
    out.Write(counts);

    std::vector<std::uint8_t> row(
        static_cast<std::size_t>((std::int64_t{image.Width()} * plan.Depth + 7) / 8));
    TQmByteSink coded;
    TRowProgress rowProgress(progress, image.Height() * plan.Channels);
    std::size_t entry = 0;
    for (std::int32_t channel = 0; channel < plan.Channels; ++channel) {
        for (std::int32_t y = 0; y < image.Height(); ++y, ++entry) {
            if (progress.IsAborting()) {
                return;
            }
            ChannelRow(image, y, channel, row);
            const std::size_t before = coded.Size();
            PackBitsEncodePsd(row, coded);
            const auto length = static_cast<std::uint32_t>(coded.Size() - before);
            if (plan.CountSize() == 4) {
                PutBE32(counts.data() + 4 * entry, length);
            } else {
                PutBE16(counts.data() + 2 * entry, length);
            }
            if (coded.Size() >= FlushSize) {
                out.Write(coded.Bytes());
                coded.Clear();
            }
            rowProgress.Report(static_cast<std::int64_t>(entry) + 1);
        }
    }
    out.Write(coded.Bytes());
    const std::int64_t end = out.Position();
    out.Seek(countsAt);
    out.Write(counts);
    out.Seek(end);
}

void WriteDocument(TQmStream& stream, const TQmBitmap& image, TQmIOParams& params,
                   const TProgressRec& progress) {
    const std::optional<TPsdPlan> plan = image.IsEmpty() ? std::nullopt : PlanFor(image, params);
    if (!plan) {
        progress.Abort();
        return;
    }
    // The image written has no layers, so its merged image is the real one.
    params.PSD_HasMergedImage = true;
    TPsdOutput out(stream, progress);
    out.Write(Header(image, *plan));
    out.Write(ColourModeData(image, *plan));
    out.Write(ImageResources(image, params, *plan));
    // An empty layer and mask information section.
    const std::vector<std::uint8_t> noLayers(plan->Version == 2 ? 8 : 4, 0);
    out.Write(noLayers);
    WriteImageData(out, image, *plan, progress);
}

}  // namespace

void WritePSDStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress) {
    // The merged image has no transparency of its own.
    WriteMergedOntoWhite(
        bitmap, [&](const TQmBitmap& image) { WriteDocument(stream, image, params, progress); });
}

}  // namespace quillmere
