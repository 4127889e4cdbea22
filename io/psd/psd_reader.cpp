#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/byte_order.h"
#include "io/exif.h"
#include "io/limits.h"
#include "io/psd/psd.h"
#include "io/psd/psd_channels.h"
#include "io/psd/psd_layers.h"

namespace quillmere {

namespace {

constexpr std::int64_t HeaderSize = 26;
/// The resolution a file without a resolution resource is taken to have.
constexpr std::int32_t UnstatedDpi = 96;

/// The header fields; the checks are those a reader must make before it trusts any size.
struct TPsdHeader {
    std::int32_t Version = 1;
    std::int32_t Channels = 0;
    std::int32_t Height = 0;
    std::int32_t Width = 0;
    std::int32_t Depth = 0;
    std::uint16_t Mode = 0;

    bool Large() const { return Version == 2; }
};

/// "8BPS", version 1 or 2, 1 to 24 channels, depth 1 to 16 or 32, mode below 10, and a size
/// within what the version allows; the failure otherwise.
std::optional<TLoadFailure> ParseHeader(const std::uint8_t* bytes, TPsdHeader& header) {
    if (std::memcmp(bytes, "8BPS", 4) != 0) {
        return TLoadFailure{lfNotThisType, NoSignature, {"8BPS"}};
    }
    header.Version = GetBE16(bytes + 4);
    header.Channels = GetBE16(bytes + 12);
    const std::uint32_t height = GetBE32(bytes + 14);
    const std::uint32_t width = GetBE32(bytes + 18);
    header.Depth = GetBE16(bytes + 22);
    header.Mode = GetBE16(bytes + 24);
    const TNamedLimit largest = header.Version == 2 ? limits::MaxPsbSide : limits::MaxPsdSide;
    const bool depthOk = (header.Depth >= 1 && header.Depth <= 16) || header.Depth == 32;
    if ((header.Version != 1 && header.Version != 2) || header.Channels < 1 ||
        header.Channels > 24 || !depthOk || header.Mode >= 10) {
        return TLoadFailure{lfUnsupported,
                            {"LoadPsdHeaderValues", "version %1, %2 channels of %3 bits, mode %4"},
                            {std::to_string(header.Version), std::to_string(header.Channels),
                             std::to_string(header.Depth), std::to_string(header.Mode)}};
    }
    if (width == 0 || height == 0) {
        return TLoadFailure{lfOther, {"LoadDocumentWithoutPixels", "a document without pixels"}};
    }
    if (width > largest.Value || height > largest.Value) {
        return SideOverLimit(width, height, largest);
    }
    if (auto overBudget = OverPixelBudget(width, height)) {
        return overBudget;
    }
    header.Width = static_cast<std::int32_t>(width);
    header.Height = static_cast<std::int32_t>(height);
    return std::nullopt;
}

/// Reads what the file holds and nothing beyond: every length is checked against the bytes
/// that are left before anything is allocated for it.
class TPsdInput {
  public:
    explicit TPsdInput(TQmStream& stream) : fStream(stream) {}

    std::int64_t Remaining() const { return fStream.Size() - fStream.Position(); }
    std::int64_t Position() const { return fStream.Position(); }

    std::optional<std::vector<std::uint8_t>> Bytes(std::uint64_t count) {
        if (count > static_cast<std::uint64_t>(Remaining())) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
        if (!fStream.ReadExact(bytes.data(), static_cast<std::int64_t>(count))) {
            return std::nullopt;
        }
        return bytes;
    }
    std::optional<std::uint64_t> Number(std::int32_t size) {
        std::array<std::uint8_t, 8> bytes{};
        if (!fStream.ReadExact(bytes.data(), size)) {
            return std::nullopt;
        }
        return size == 8   ? GetBE64(bytes.data())
               : size == 4 ? GetBE32(bytes.data())
                           : GetBE16(bytes.data());
    }
    bool Skip(std::uint64_t count) {
        if (count > static_cast<std::uint64_t>(Remaining())) {
            return false;
        }
        fStream.Seek(fStream.Position() + static_cast<std::int64_t>(count));
        return true;
    }
    /// A section that starts with its 32-bit (or `lengthSize`) length.
    std::optional<std::vector<std::uint8_t>> Section(std::int32_t lengthSize = 4) {
        const auto length = Number(lengthSize);
        return length ? Bytes(*length) : std::nullopt;
    }

  private:
    TQmStream& fStream;
};

// --- Image resources ---------------------------------------------------------------------------

/// What the reader takes from the image resources besides the metadata.
struct TPsdResources {
    std::int32_t DpiX = UnstatedDpi;
    std::int32_t DpiY = UnstatedDpi;
    bool HasMergedImage = true;
};

/// A 16.16 fixed resolution, in pixels per inch whatever unit the file displays.
std::int32_t FixedResolution(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(std::lround(GetBE32(bytes) / 65536.0));
}

void TakeResource(std::uint16_t id, std::span<const std::uint8_t> data, TPsdResources& resources,
                  TQmIOParams& params) {
    const bool metadata = params.GetMetaData;
    switch (id) {
        case 1005:
            if (data.size() >= 16) {
                resources.DpiX = FixedResolution(data.data());
                resources.DpiY = FixedResolution(data.data() + 8);
            }
            break;
        case 1057:
            if (data.size() >= 5) {
                resources.HasMergedImage = data[4] != 0;
            }
            break;
        case 1028:
            if (metadata) {
                params.IPTC_Info.Records.assign(data.begin(), data.end());
            }
            break;
        case 1039:
            if (metadata) {
                params.InputICCProfile.SetRaw({data.begin(), data.end()});
            }
            break;
        case 1036:
            // Format 1 is a JPEG stream after the 28-byte description.
            if (metadata && data.size() > 28 && GetBE32(data.data()) == 1) {
                params.EXIF_Thumbnail.assign(data.begin() + 28, data.end());
            }
            break;
        case 1060:
            if (metadata) {
                params.XMP_Info.assign(data.begin(), data.end());
            }
            break;
        case 1058:
            if (metadata) {
                ReadExifBlock({data.begin(), data.end()}, params);
            }
            break;
        default:
            break;
    }
}

/// Walks the resource blocks: signature, 16-bit id, a Pascal name padded to an even length,
/// 32-bit size, data padded to an even length. A block that does not fit ends the walk; the
/// resources are optional, so a damaged block costs metadata, not the image.
TPsdResources ParseResources(std::span<const std::uint8_t> bytes, TQmIOParams& params) {
    TPsdResources resources;
    std::size_t offset = 0;
    while (bytes.size() - offset >= 12) {
        const std::uint8_t* block = bytes.data() + offset;
        const std::uint16_t id = GetBE16(block + 4);
        const std::size_t nameLength = (std::size_t{block[6]} + 2) & ~std::size_t{1};
        const std::size_t sizeAt = 6 + nameLength;
        if (bytes.size() - offset < sizeAt + 4) {
            break;
        }
        const std::uint32_t size = GetBE32(block + sizeAt);
        const std::size_t dataAt = offset + sizeAt + 4;
        if (size > bytes.size() - dataAt) {
            break;
        }
        TakeResource(id, bytes.subspan(dataAt, size), resources, params);
        offset = dataAt + ((std::size_t{size} + 1) & ~std::size_t{1});
        if (offset > bytes.size()) {
            break;
        }
    }
    return resources;
}

// --- Merged image ------------------------------------------------------------------------------

/// Decodes the colour channels of the merged image into `image` (allocated in the layout's
/// gather format). The data is checked against the file before the image is allocated.
bool ReadMergedImage(TPsdInput& input, const TPsdHeader& header, const TPsdPixelLayout& layout,
                     TQmBitmap& image, const TProgressRec& progress) {
    const auto compression = input.Number(2);
    if (!compression || *compression > 1) {
        return false;
    }
    const bool coded = *compression == 1;
    const std::int32_t channels = layout.ColourChannels();
    const auto rowBytes = static_cast<std::uint64_t>(layout.RowBytes(header.Width));
    const std::int32_t countSize = header.Large() ? 4 : 2;
    const std::uint64_t rowsPerChannel = static_cast<std::uint64_t>(header.Height);

    std::vector<std::uint8_t> counts;
    std::uint64_t dataSize = rowBytes * rowsPerChannel * static_cast<std::uint64_t>(channels);
    if (coded) {
        const auto table =
            input.Bytes(rowsPerChannel * countSize * static_cast<std::uint64_t>(header.Channels));
        if (!table) {
            return false;
        }
        counts = std::move(*table);
        const std::size_t usedTable = static_cast<std::size_t>(rowsPerChannel * countSize) *
                                      static_cast<std::size_t>(channels);
        const std::uint64_t codedSize = CodedRowsSize({counts.data(), usedTable}, countSize);
        // PackBits turns two bytes into at most 128: a smaller total cannot hold the image.
        if (codedSize * 64 < dataSize) {
            return false;
        }
        dataSize = codedSize;
    }
    const auto data = input.Bytes(dataSize);
    // Reading the data of a large document takes a moment: a request that came meanwhile spares
    // the image's memory too.
    if (!data || progress.IsAborting() ||
        !image.Allocate(header.Width, header.Height, layout.GatherFormat())) {
        return false;
    }

    TRowProgress rowProgress(progress, header.Height * channels);
    std::size_t offset = 0;
    for (std::int32_t channel = 0; channel < channels; ++channel) {
        TPsdChannelData source;
        source.Coded = coded;
        source.CountSize = countSize;
        if (coded) {
            const std::size_t tableBytes = static_cast<std::size_t>(rowsPerChannel * countSize);
            source.Counts =
                std::span<const std::uint8_t>(counts).subspan(channel * tableBytes, tableBytes);
        }
        const std::uint64_t channelSize =
            coded ? CodedRowsSize(source.Counts, countSize) : rowBytes * rowsPerChannel;
        source.Rows = std::span<const std::uint8_t>(*data).subspan(offset, channelSize);
        offset += channelSize;
        const bool decoded =
            DecodeChannelRows(source, header.Height, rowBytes,
                              [&](std::int32_t y, std::span<const std::uint8_t> row) {
                                  PlaceChannelRow(layout, channel, row, image, y);
                                  rowProgress.Report(std::int64_t{channel} * header.Height + y + 1);
                                  return !progress.IsAborting();
                              });
        if (!decoded || progress.IsAborting()) {
            return false;
        }
    }
    return true;
}

void FillParams(const TPsdHeader& header, const TPsdResources& resources,
                const TPsdPixelLayout& layout, TQmIOParams& params) {
    params.Width = header.Width;
    params.Height = header.Height;
    params.OriginalWidth = header.Width;
    params.OriginalHeight = header.Height;
    params.ImageCount = 1;
    params.BitsPerSample = header.Depth;
    params.SamplesPerPixel = header.Channels;
    params.PSD_LargeDocumentFormat = header.Large();
    params.PSD_HasMergedImage = resources.HasMergedImage;
    params.SetDpiX(resources.DpiX);
    params.SetDpiY(resources.DpiY);
    params.FreeColorMap();
    if (layout.Mode == psdmIndexed) {
        params.ColorMap.assign(layout.Palette.begin(), layout.Palette.end());
        params.ColorMapCount = 256;
    }
}

/// The colour mode data: for indexed documents 256 reds, 256 greens, 256 blues.
bool TakePalette(std::span<const std::uint8_t> data, TPsdPixelLayout& layout) {
    if (layout.Mode != psdmIndexed) {
        return true;
    }
    if (data.size() < 768) {
        return false;
    }
    for (std::size_t i = 0; i < 256; ++i) {
        layout.Palette[i] = TRGB{data[512 + i], data[256 + i], data[i]};
    }
    return true;
}

bool ReadDocument(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                  const TProgressRec& progress) {
    TPsdInput input(stream);
    const auto headerBytes = input.Bytes(HeaderSize);
    if (!headerBytes) {
        progress.Fail({lfCutShort, NoRoomForHeader, {"PSD"}});
        return false;
    }
    TPsdHeader header;
    if (auto failure = ParseHeader(headerBytes->data(), header)) {
        progress.Fail(std::move(*failure));
        return false;
    }
    TPsdPixelLayout layout;
    layout.Mode = static_cast<TPsdColorMode>(header.Mode);
    layout.Depth = header.Depth;
    layout.Native = params.NativePixelFormat;
    if (!layout.IsReadable() || header.Channels < layout.ColourChannels()) {
        progress.Fail({lfUnsupported,
                       {"LoadPsdColourMode", "colour mode %1 at %2 bits with %3 channels"},
                       {std::to_string(header.Mode), std::to_string(header.Depth),
                        std::to_string(header.Channels)}});
        return false;
    }
    const auto colourModeData = input.Section();
    const auto resourceBytes = input.Section();
    if (!colourModeData || !resourceBytes) {
        progress.Fail(
            {lfCutShort, {"LoadPsdSectionsEndEarly", "the document's sections end early"}});
        return false;
    }
    if (!TakePalette(*colourModeData, layout)) {
        return false;
    }
    const TPsdResources resources = ParseResources(*resourceBytes, params);
    FillParams(header, resources, layout, params);

    const std::int32_t lengthSize = header.Large() ? 8 : 4;
    const bool wantLayers = !resources.HasMergedImage || params.PSD_LoadLayers;
    bool flattened = false;
    if (wantLayers) {
        const auto layerSection = input.Section(lengthSize);
        // A merged image section follows even when it is blank, and its coded rows take at least
        // two bytes for 128 pixels: a document larger than that cannot be this file.
        const std::uint64_t canvas = std::uint64_t(header.Width) * std::uint64_t(header.Height);
        if (!layerSection || canvas > 64 * static_cast<std::uint64_t>(input.Remaining())) {
            return false;
        }
        const TPsdLayersOutcome outcome = FlattenPSDLayers(
            *layerSection, header.Large(), layout, header.Width, header.Height, bitmap, progress);
        if (outcome == TPsdLayersOutcome::Failed) {
            return false;
        }
        flattened = outcome == TPsdLayersOutcome::Flattened;
    } else {
        const auto length = input.Number(lengthSize);
        if (!length || !input.Skip(*length)) {
            return false;
        }
    }
    // Without layers to flatten, the merged image is all the file has.
    const bool read = flattened || (ReadMergedImage(input, header, layout, bitmap, progress) &&
                                    FinishImage(layout, bitmap));
    // The profile describes the pixels as read; CMYK and Lab pixels were converted to RGB.
    if (read && layout.Mode != psdmCMYK && layout.Mode != psdmLab) {
        bitmap.ColorProfile() = params.InputICCProfile;
    }
    return read;
}

}  // namespace

void ReadPSDStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                   const TProgressRec& progress) {
    try {
        if (!ReadDocument(stream, bitmap, params, progress)) {
            progress.Abort();
        }
    } catch (const std::bad_alloc&) {
        // A document whose sizes pass every check can still be too large for this machine.
        progress.Fail({lfOther, {"LoadNoMemoryForDocument", "no memory for the document"}});
    }
}

}  // namespace quillmere
