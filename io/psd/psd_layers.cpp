/*
 * Flattens the layers of a PSD layer section into one 24-bit bitmap. Every layer record is parsed
 * first, because all channel data follows the full run of records in the same byte stream. The
 * group flags are then pushed down onto the layers they enclose. Each layer's channels are decoded
 * in record order and blended onto a TCanvas that starts white with zero coverage. Its coverage
 * ends up either as the bitmap's alpha channel (one layer) or flattened onto white (several
 * layers).
 */
#include "io/psd/psd_layers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "io/byte_order.h"
#include "io/byte_reader.h"
#include "io/limits.h"

namespace quillmere {

namespace {

/// The channel id of a layer's transparency.
constexpr std::int16_t TransparencyChannel = -1;
// Upper bound on a record's channel count; ParseRecord refuses larger counts before it reads any
// channel entries, which bounds the Channels vector.
constexpr std::size_t MostChannels = 56;

/// Section divider types of the "lsct" block.
enum TDividerType : std::uint32_t {
    dtNone = 0,
    dtOpenFolder = 1,
    dtClosedFolder = 2,
    dtEndOfGroup = 3
};

// Id -1 is the transparency channel and 0 up to the layout's colour count are colours; other ids
// are skipped. Length covers the channel's bytes including its leading 2-byte compression field,
// and is 4 or 8 bytes wide in the file.
struct TLayerChannel {
    std::int16_t Id = 0;
    std::uint64_t Length = 0;
};

// Top and Left may be negative, and Composite clips the rectangle to the canvas. Width and Height
// are always between 0 and MaxPsdLayerSide.
struct TLayerRecord {
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<TLayerChannel> Channels;
    std::uint8_t Opacity = 255;
    bool Hidden = false;
    /// Its pixels do not show (adjustment layers and the like).
    bool PixelsIrrelevant = false;
    TDividerType Divider = dtNone;
};

// Keeps the low 32 bits and reads them as two's complement, so a reader value of 0xFFFFFFF6
// becomes -10.
std::int32_t AsSigned(std::uint64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

/// The additional information blocks at the end of a record: only the section divider matters
/// here. Blocks that do not parse are ignored; they carry no pixels.
TDividerType FindDivider(std::span<const std::uint8_t> blocks) {
    std::size_t offset = 0;
    // A block header is 12 bytes: a signature, a 4-byte key and a 32-bit big-endian length.
    while (blocks.size() - offset >= 12) {
        const std::uint8_t* block = blocks.data() + offset;
        const std::uint32_t length = GetBE32(block + 8);
        const bool divider =
            std::memcmp(block + 4, "lsct", 4) == 0 || std::memcmp(block + 4, "lsdk", 4) == 0;
        // Only a divider key with at least 4 data bytes counts; its type sits right after the
        // length, and types above dtEndOfGroup read as dtNone.
        if (divider && length >= 4) {
            const std::uint32_t type = GetBE32(block + 12);
            return type <= dtEndOfGroup ? static_cast<TDividerType>(type) : dtNone;
        }
        // A block claiming more bytes than remain ends the walk.
        if (length > blocks.size() - offset - 12) {
            break;
        }
        // Data is padded to an even length, so a length of 5 advances the offset by 12 + 6 = 18.
        offset += 12 + ((std::size_t{length} + 1) & ~std::size_t{1});
    }
    return dtNone;
}

/// The section divider type from a record's extra data: the mask data, the blending ranges,
/// the name (a Pascal string padded to a multiple of four bytes, length byte included), then
/// the information blocks.
TDividerType DividerOf(std::span<const std::uint8_t> extra) {
    TQmByteReader reader(extra.data(), extra.size());
    reader.Span(reader.NumberBE(4));  // the mask data
    reader.Span(reader.NumberBE(4));  // the blending ranges
    const std::uint64_t nameLength = reader.NumberBE(1);
    // The name, length byte included, is padded to a multiple of four. Length 5 gives (5+4)&~3 =
    // 8, so 7 bytes follow the one already read. Length 0 gives 3.
    reader.Span(((nameLength + 4) & ~std::uint64_t{3}) - 1);
    // If the reader reports failure after these reads, the record is treated as having no divider
    // rather than being rejected.
    if (!reader.Ok()) {
        return dtNone;
    }
    return FindDivider(extra.subspan(reader.Position()));
}

// Reads one record in file order. lengthSize (4 or 8) is the width of each channel's length. A
// short read or an invalid rectangle or channel count returns nullopt, and the caller then fails
// the whole section.
std::optional<TLayerRecord> ParseRecord(TQmByteReader& reader, std::size_t lengthSize) {
    TLayerRecord record;
    const std::uint64_t top = reader.NumberBE(4);
    const std::uint64_t left = reader.NumberBE(4);
    const std::uint64_t bottom = reader.NumberBE(4);
    const std::uint64_t right = reader.NumberBE(4);
    const std::uint64_t channelCount = reader.NumberBE(2);
    if (!reader.Ok() || channelCount > MostChannels) {
        return std::nullopt;
    }
    record.Top = AsSigned(top);
    record.Left = AsSigned(left);
    // The subtraction is done in 64 bits, because top -2^31 and bottom 2^31-1 differ by nearly
    // 2^32.
    const std::int64_t height = std::int64_t{AsSigned(bottom)} - record.Top;
    const std::int64_t width = std::int64_t{AsSigned(right)} - record.Left;
    // Inverted rectangles and sides above the limit are refused, so the later int32 casts and
    // width*height products stay in range.
    if (width < 0 || height < 0 || width > limits::MaxPsdLayerSide.Value ||
        height > limits::MaxPsdLayerSide.Value) {
        return std::nullopt;
    }
    record.Width = static_cast<std::int32_t>(width);
    record.Height = static_cast<std::int32_t>(height);
    for (std::uint64_t i = 0; i < channelCount; ++i) {
        const std::uint64_t id = reader.NumberBE(2);
        const std::uint64_t length = reader.NumberBE(lengthSize);
        if (!reader.Ok()) {
            return std::nullopt;
        }
        // The 16-bit id is reinterpreted as signed, so 0xFFFF becomes TransparencyChannel.
        record.Channels.push_back({static_cast<std::int16_t>(id), length});
    }
    reader.Skip(8);  // signature and blend mode
    const std::uint64_t opacity = reader.NumberBE(1);
    reader.Skip(1);  // clipping
    const std::uint64_t flags = reader.NumberBE(1);
    reader.Skip(1);  // filler
    const std::span<const std::uint8_t> extra = reader.Span(reader.NumberBE(4));
    if (!reader.Ok()) {
        return std::nullopt;
    }
    record.Opacity = static_cast<std::uint8_t>(opacity);
    // Flag bit 0x02 marks a hidden layer. Pixels count as irrelevant only when both bits of 0x18
    // are set.
    record.Hidden = (flags & 0x02) != 0;
    record.PixelsIrrelevant = (flags & 0x18) == 0x18;

    record.Divider = DividerOf(extra);
    return record;
}

/// Whether each layer shows: its own flag, and those of the groups around it. Groups run, top
/// down, from their folder record to the end-of-group record below their last layer.
void HideLayersOfHiddenGroups(std::vector<TLayerRecord>& records) {
    // Records run bottom to top, so walking them in reverse goes top down: a folder record, then
    // its layers, then its end-of-group record. Each stack entry holds whether that group or any
    // group around it is hidden. With hidden folder A holding visible folder B holding layer L, A
    // pushes true, B pushes true, and L becomes hidden. An end-of-group with an empty stack is
    // ignored.
    std::vector<bool> groupHidden;
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        const bool parentHidden = !groupHidden.empty() && groupHidden.back();
        if (record->Divider == dtOpenFolder || record->Divider == dtClosedFolder) {
            groupHidden.push_back(parentHidden || record->Hidden);
        } else if (record->Divider == dtEndOfGroup) {
            if (!groupHidden.empty()) {
                groupHidden.pop_back();
            }
        } else {
            record->Hidden = record->Hidden || parentHidden;
        }
    }
}

/// One layer decoded: its colours in 24 bits and its transparency.
struct TLayerImage {
    TQmBitmap Pixels;
    std::vector<std::uint8_t> Alpha;
};

/// Decodes the channels of one layer from `reader`, which stands at its channel data.
/// Whether the channel data of the record can fill its rectangle at all: PackBits makes at most
/// 128 bytes of two, so a record that claims a huge layer over a few bytes is refused before
/// anything is allocated for it.
bool DataCanFillLayer(const TLayerRecord& record) {
    std::uint64_t dataBytes = 0;
    for (const TLayerChannel& channel : record.Channels) {
        // Each length is capped at 2^40, so the sum over at most 56 channels stays below 2^46 and
        // cannot overflow.
        dataBytes += std::min<std::uint64_t>(channel.Length, std::uint64_t{1} << 40);
    }
    const std::uint64_t pixels = std::uint64_t(record.Width) * std::uint64_t(record.Height);
    // 64 pixels per data byte is the PackBits ceiling of 128 bytes from 2. A 10000 x 10000 layer
    // therefore needs at least 1,562,500 bytes.
    return pixels <= 64 * dataBytes;
}

bool DecodeLayer(TQmByteReader& reader, const TLayerRecord& record, bool largeDocument,
                 const TPsdPixelLayout& layout, const TProgressRec& progress, TLayerImage& layer) {
    // Zero-sized layers, such as group dividers, still own channel data, and it must be consumed
    // to keep the reader aligned for the next layer.
    const bool hasPixels = record.Width > 0 && record.Height > 0;
    if (hasPixels && !DataCanFillLayer(record)) {
        return false;
    }
    if (hasPixels && !layer.Pixels.Allocate(record.Width, record.Height, layout.GatherFormat())) {
        return false;
    }
    if (hasPixels) {
        // Without a transparency channel the layer stays fully opaque.
        layer.Alpha.assign(
            static_cast<std::size_t>(record.Width) * static_cast<std::size_t>(record.Height), 255);
    }
    const auto rowBytes = static_cast<std::size_t>(layout.RowBytes(record.Width));
    const std::int32_t countSize = largeDocument ? 4 : 2;
    // Every channel's span is taken, even for channels that are skipped, so the reader ends at the
    // next layer's data.
    for (const TLayerChannel& channel : record.Channels) {
        const std::span<const std::uint8_t> bytes = reader.Span(channel.Length);
        if (!reader.Ok()) {
            return false;
        }
        const bool colour = channel.Id >= 0 && channel.Id < layout.ColourChannels();
        if (!hasPixels || (!colour && channel.Id != TransparencyChannel) || bytes.size() < 2) {
            continue;
        }
        const std::uint16_t compression = GetBE16(bytes.data());
        // Only raw (0) and PackBits (1) data are accepted; any other coding fails the layer and
        // the section.
        if (compression > 1) {
            return false;
        }
        TPsdChannelData data;
        data.Coded = compression == 1;
        data.CountSize = countSize;
        const std::span<const std::uint8_t> body = bytes.subspan(2);
        // The coded row table holds one count per row, so a PSB layer 100 rows high needs 400
        // bytes before its rows.
        const std::size_t tableBytes = data.Coded ? static_cast<std::size_t>(record.Height) *
                                                        static_cast<std::size_t>(countSize)
                                                  : 0;
        if (tableBytes > body.size()) {
            return false;
        }
        data.Counts = body.first(tableBytes);
        data.Rows = body.subspan(tableBytes);
        const auto width = static_cast<std::size_t>(record.Width);
        const bool decoded = DecodeChannelRows(
            data, record.Height, rowBytes, [&](std::int32_t y, std::span<const std::uint8_t> row) {
                if (colour) {
                    PlaceChannelRow(layout, channel.Id, row, layer.Pixels, y);
                } else {
                    SamplesTo8Bit(row, layout.Depth, record.Width,
                                  layer.Alpha.data() + static_cast<std::size_t>(y) * width);
                }
                // Returning false stops DecodeChannelRows, which then makes DecodeLayer fail.
                return !progress.IsAborting();
            });
        if (!decoded) {
            return false;
        }
    }
    // The layer is finished with Native cleared, because Composite reads its rows as TRGB.
    TPsdPixelLayout colours = layout;
    colours.Native = false;
    return !hasPixels || FinishImage(colours, layer.Pixels);
}

/// The document's colours with their coverage, layer by layer composited over one another.
class TCanvas {
  public:
    // Coverage starts at zero everywhere, so the first layer blended lands on nothing.
    TCanvas(TQmBitmap& bitmap, std::int32_t width, std::int32_t height)
        : fBitmap(bitmap),
          fWidth(width),
          fHeight(height),
          fAlpha(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0) {}

    bool Allocate() {
        if (!fBitmap.Allocate(fWidth, fHeight, qm24RGB)) {
            return false;
        }
        for (std::int32_t y = 0; y < fHeight; ++y) {
            std::memset(fBitmap.RowPointer(y), 255, static_cast<std::size_t>(fWidth) * 3);
        }
        return true;
    }

    /// Straight-alpha "over": the layer's coverage is its transparency times its opacity.
    void Composite(const TLayerRecord& record, const TLayerImage& layer) {
        // The layer rectangle is clipped to the canvas, with 64-bit sums so Left+Width cannot
        // overflow. When they do not overlap, the loops do not run.
        const std::int32_t x0 = std::max(record.Left, 0);
        const std::int32_t x1 = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{record.Left} + record.Width, fWidth));
        const std::int32_t y0 = std::max(record.Top, 0);
        const std::int32_t y1 = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{record.Top} + record.Height, fHeight));
        for (std::int32_t y = y0; y < y1; ++y) {
            const std::int32_t ly = y - record.Top;
            const auto* source = reinterpret_cast<const TRGB*>(layer.Pixels.RowPointer(ly));
            const std::uint8_t* sourceAlpha =
                layer.Alpha.data() +
                static_cast<std::size_t>(ly) * static_cast<std::size_t>(record.Width);
            auto* target = reinterpret_cast<TRGB*>(fBitmap.RowPointer(y));
            std::uint8_t* targetAlpha =
                fAlpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(fWidth);
            for (std::int32_t x = x0; x < x1; ++x) {
                const std::int32_t lx = x - record.Left;
                // Alpha 200 at opacity 128 gives 200*128/255 = 100.
                const int sa = sourceAlpha[lx] * record.Opacity / 255;
                if (sa == 0) {
                    continue;
                }
                const int da = targetAlpha[x];
                // With sa 100 over da 255 this gives 100 + 255*155/255 = 255.
                const int outA = sa + da * (255 - sa) / 255;
                const int keep = da * (255 - sa);
                const auto blend = [&](std::uint8_t s, std::uint8_t d) {
                    // Source colour is weighted by sa*255 and the existing colour by da*(255-sa),
                    // then divided by outA*255 with rounding. outA is positive because sa is. With
                    // sa 255, keep is 0 and the result is the source value.
                    return static_cast<std::uint8_t>((s * sa * 255 + d * keep + outA * 255 / 2) /
                                                     (outA * 255));
                };
                // TRGB is built in b, g, r order, matching its field order.
                target[x] = TRGB{blend(source[lx].b, target[x].b), blend(source[lx].g, target[x].g),
                                 blend(source[lx].r, target[x].r)};
                targetAlpha[x] = static_cast<std::uint8_t>(outA);
            }
        }
    }

    /// Keeps the coverage as the bitmap's alpha channel.
    void AttachAlpha() {
        TQmBitmap& alpha = fBitmap.AlphaChannel();
        for (std::int32_t y = 0; y < fHeight; ++y) {
            std::memcpy(
                alpha.RowPointer(y),
                fAlpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(fWidth),
                static_cast<std::size_t>(fWidth));
        }
        alpha.SyncFull();
    }

    /// Composites the colours onto white.
    void FlattenOnWhite() {
        for (std::int32_t y = 0; y < fHeight; ++y) {
            std::uint8_t* row = fBitmap.RowPointer(y);
            const std::uint8_t* alpha =
                fAlpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(fWidth);
            for (std::int32_t x = 0; x < fWidth; ++x) {
                const int a = alpha[x];
                for (int c = 0; c < 3; ++c) {
                    std::uint8_t& value = row[3 * x + c];
                    // Blends each channel over white with rounding: a = 0 gives 255, and value 0
                    // at a = 128 gives (255*127+127)/255 = 127.
                    value = static_cast<std::uint8_t>((value * a + 255 * (255 - a) + 127) / 255);
                }
            }
        }
    }

  private:
    TQmBitmap& fBitmap;
    std::int32_t fWidth;
    std::int32_t fHeight;
    std::vector<std::uint8_t> fAlpha;
};

}  // namespace

TPsdLayersOutcome FlattenPSDLayers(std::span<const std::uint8_t> section, bool largeDocument,
                                   const TPsdPixelLayout& layout, std::int32_t width,
                                   std::int32_t height, TQmBitmap& bitmap,
                                   const TProgressRec& progress) {
    const std::size_t lengthSize = largeDocument ? 8 : 4;
    TQmByteReader sectionReader(section.data(), section.size());
    const std::uint64_t infoLength = sectionReader.NumberBE(lengthSize);
    // A zero length means no layer information, and the caller then reads the merged image.
    if (!sectionReader.Ok() || infoLength == 0) {
        return TPsdLayersOutcome::NoLayers;
    }
    const std::span<const std::uint8_t> info = sectionReader.Span(infoLength);
    if (!sectionReader.Ok() || layout.Mode == psdmBitmap) {
        return TPsdLayersOutcome::Failed;
    }
    TQmByteReader reader(info.data(), info.size());
    const std::uint64_t count = reader.NumberBE(2);
    if (!reader.Ok()) {
        return TPsdLayersOutcome::Failed;
    }
    // A negative count says the merged image's first extra channel is its transparency.
    const int layerCount = std::abs(static_cast<int>(static_cast<std::int16_t>(count)));
    if (layerCount == 0) {
        return TPsdLayersOutcome::NoLayers;
    }
    std::vector<TLayerRecord> records;
    // All records are parsed before any channel data, which follows them in the same reader.
    for (int i = 0; i < layerCount; ++i) {
        auto record = ParseRecord(reader, lengthSize);
        if (!record) {
            return TPsdLayersOutcome::Failed;
        }
        records.push_back(std::move(*record));
    }
    // Group visibility must be settled before compositing reads Hidden.
    HideLayersOfHiddenGroups(records);

    TCanvas canvas(bitmap, width, height);
    if (!canvas.Allocate()) {
        return TPsdLayersOutcome::Failed;
    }
    TRowProgress layerProgress(progress, layerCount);
    for (int i = 0; i < layerCount; ++i) {
        const TLayerRecord& record = records[static_cast<std::size_t>(i)];
        TLayerImage layer;
        // Hidden and divider layers are decoded too, to advance the reader past their data.
        if (!DecodeLayer(reader, record, largeDocument, layout, progress, layer) ||
            progress.IsAborting()) {
            return TPsdLayersOutcome::Failed;
        }
        if (!record.Hidden && !record.PixelsIrrelevant && record.Divider == dtNone &&
            !layer.Pixels.IsEmpty()) {
            canvas.Composite(record, layer);
        }
        layerProgress.Report(i + 1);
    }
    // Only a lone layer keeps its coverage as alpha; otherwise the composite is flattened onto
    // white.
    if (layerCount == 1) {
        canvas.AttachAlpha();
    } else {
        canvas.FlattenOnWhite();
    }
    return TPsdLayersOutcome::Flattened;
}

}  // namespace quillmere
