#include "io/tiff/tiff_old_jpeg.h"

#include <algorithm>
#include <optional>
#include <span>

#include "io/limits.h"
#include "io/progress.h"
#include "io/tiff/tiff_jpeg_samples.h"

namespace quillmere {

namespace {

constexpr std::uint16_t TagJPEGProc = 512;
constexpr std::uint16_t TagJPEGInterchangeFormat = 513;
constexpr std::uint16_t TagJPEGInterchangeFormatLength = 514;
constexpr std::uint16_t TagJPEGRestartInterval = 515;
constexpr std::uint16_t TagJPEGQTables = 519;
constexpr std::uint16_t TagJPEGDCTables = 520;
constexpr std::uint16_t TagJPEGACTables = 521;

constexpr std::uint8_t MarkerSOF0 = 0xC0;
constexpr std::uint8_t MarkerDHT = 0xC4;
constexpr std::uint8_t MarkerRST0 = 0xD0;
constexpr std::uint8_t MarkerSOI = 0xD8;
constexpr std::uint8_t MarkerEOI = 0xD9;
constexpr std::uint8_t MarkerSOS = 0xDA;
constexpr std::uint8_t MarkerDQT = 0xDB;
constexpr std::uint8_t MarkerDRI = 0xDD;

using TBytes = std::vector<std::uint8_t>;

/// Up to `count` bytes at `offset` of the TIFF data (a negative count: up to its end), cut at the
/// end; empty when the offset lies outside.
TBytes ReadAt(TQmStream& stream, std::int64_t base, std::int64_t offset, std::int64_t count) {
    const std::int64_t available = stream.Size() - base;
    if (offset < 0 || offset >= available || count == 0) {
        return {};
    }
    count = count < 0 ? available - offset : std::min(count, available - offset);
    TBytes bytes(static_cast<std::size_t>(count));
    stream.Seek(base + offset);
    bytes.resize(
        static_cast<std::size_t>(std::max<std::int64_t>(stream.Read(bytes.data(), count), 0)));
    return bytes;
}

/// Exactly `count` bytes at `offset`, or nothing when the data ends before.
std::optional<TBytes> ReadExactly(TQmStream& stream, std::int64_t base, std::int64_t offset,
                                  std::size_t count) {
    TBytes bytes = ReadAt(stream, base, offset, static_cast<std::int64_t>(count));
    if (bytes.size() != count) {
        return std::nullopt;
    }
    return bytes;
}

void AppendSegment(TBytes& out, std::uint8_t marker, std::span<const std::uint8_t> payload) {
    const std::size_t length = payload.size() + 2;
    out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length)});
    out.insert(out.end(), payload.begin(), payload.end());
}

bool IsFrameMarker(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != MarkerDHT && marker != 0xC8 &&
           marker != 0xCC;
}

/// A JPEG header taken apart so that it can head several streams: the segments before the scan
/// (without SOI and the frame), the frame header's payload and marker, the scan header
/// segment, and the restart interval the strips bring of themselves.
struct THeader {
    TBytes Tables;
    std::uint8_t FrameMarker = MarkerSOF0;
    TBytes Frame;
    TBytes Scan;
    std::uint32_t RestartInterval = 0;
};

/// Takes the marker segments at the start of `bytes` into the header, up to and including the
/// first SOS (or up to EOI, or to where the structure breaks); answers where they end.
std::size_t TakeSegments(std::span<const std::uint8_t> bytes, THeader& header) {
    std::size_t at = 0;
    while (at + 2 <= bytes.size() && bytes[at] == 0xFF) {
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == MarkerSOI) {
            at += 2;
            continue;
        }
        if (marker == 0 || marker == MarkerEOI ||
            (marker >= MarkerRST0 && marker < MarkerRST0 + 8) || at + 4 > bytes.size()) {
            break;
        }
        const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        if (length < 2 || at + 2 + length > bytes.size()) {
            break;
        }
        const auto segment = bytes.subspan(at, 2 + length);
        if (marker == MarkerSOS) {
            header.Scan.assign(segment.begin(), segment.end());
            return at + 2 + length;
        }
        if (IsFrameMarker(marker)) {
            header.FrameMarker = marker;
            header.Frame.assign(segment.begin() + 4, segment.end());
        } else {
            header.Tables.insert(header.Tables.end(), segment.begin(), segment.end());
        }
        at += 2 + length;
    }
    return at;
}

/// The components of a frame header and the largest sampling factors, which size the MCU.
struct TFrame {
    std::int32_t Components = 0;
    std::uint32_t MaxH = 1;
    std::uint32_t MaxV = 1;
};

std::optional<TFrame> ParseFrame(const TBytes& payload) {
    if (payload.size() < 6) {
        return std::nullopt;
    }
    TFrame frame;
    frame.Components = payload[5];
    if (frame.Components < 1 || payload.size() != 6 + 3 * std::size_t(frame.Components)) {
        return std::nullopt;
    }
    for (std::int32_t i = 0; i < frame.Components; ++i) {
        const std::uint8_t sampling = payload[6 + 3 * static_cast<std::size_t>(i) + 1];
        frame.MaxH = std::max<std::uint32_t>(frame.MaxH, sampling >> 4);
        frame.MaxV = std::max<std::uint32_t>(frame.MaxV, sampling & 15);
    }
    if (frame.MaxH > 4 || frame.MaxV > 4) {
        return std::nullopt;
    }
    return frame;
}

/// A Huffman table as the tags store it: 16 code counts, then the values.
std::optional<TBytes> ReadHuffmanTable(TQmStream& stream, std::int64_t base, std::int64_t offset) {
    std::optional<TBytes> counts = ReadExactly(stream, base, offset, 16);
    if (!counts) {
        return std::nullopt;
    }
    std::size_t values = 0;
    for (const std::uint8_t count : *counts) {
        values += count;
    }
    if (values == 0 || values > 256) {
        return std::nullopt;
    }
    std::optional<TBytes> symbols = ReadExactly(stream, base, offset + 16, values);
    if (!symbols) {
        return std::nullopt;
    }
    counts->insert(counts->end(), symbols->begin(), symbols->end());
    return counts;
}

/// The header the table tags describe: a baseline frame of `components` components (the first
/// subsampled as the page says), one quantisation table and one pair of Huffman tables each.
std::optional<THeader> HeaderFromTags(TQmStream& stream, std::int64_t base, TQmTIFFIFDReader& ifd,
                                      const TQmOldJPEGPage& page, std::int32_t components) {
    if (ifd.ReadInteger(TagJPEGProc, 1) != 1) {
        return std::nullopt;  // lossless coding
    }
    const std::vector<std::int64_t> quant = ifd.ReadArrayIntegers(TagJPEGQTables);
    const std::vector<std::int64_t> dc = ifd.ReadArrayIntegers(TagJPEGDCTables);
    const std::vector<std::int64_t> ac = ifd.ReadArrayIntegers(TagJPEGACTables);
    const auto n = static_cast<std::size_t>(components);
    if (quant.size() < n || dc.size() < n || ac.size() < n) {
        return std::nullopt;
    }
    THeader header;
    const bool subsampled = page.Photometric == 6 && components == 3;
    header.Frame = {8, 0, 0, 0, 0, static_cast<std::uint8_t>(components)};
    header.Scan = {0xFF, MarkerSOS, 0, static_cast<std::uint8_t>(6 + 2 * n),
                   static_cast<std::uint8_t>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const auto id = static_cast<std::uint8_t>(i);
        std::optional<TBytes> table = ReadExactly(stream, base, quant[i], 64);
        std::optional<TBytes> dcTable = ReadHuffmanTable(stream, base, dc[i]);
        std::optional<TBytes> acTable = ReadHuffmanTable(stream, base, ac[i]);
        if (!table || !dcTable || !acTable) {
            return std::nullopt;
        }
        table->insert(table->begin(), id);
        dcTable->insert(dcTable->begin(), id);
        acTable->insert(acTable->begin(), static_cast<std::uint8_t>(0x10 | id));
        AppendSegment(header.Tables, MarkerDQT, *table);
        AppendSegment(header.Tables, MarkerDHT, *dcTable);
        AppendSegment(header.Tables, MarkerDHT, *acTable);
        const auto sampling =
            i == 0 && subsampled
                ? static_cast<std::uint8_t>((page.YCbCr.SubsampleH << 4) | page.YCbCr.SubsampleV)
                : std::uint8_t{0x11};
        header.Frame.insert(header.Frame.end(), {id, sampling, id});
        header.Scan.insert(header.Scan.end(), {id, static_cast<std::uint8_t>((id << 4) | id)});
    }
    header.Scan.insert(header.Scan.end(), {0, 63, 0});
    header.RestartInterval = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(ifd.ReadInteger(TagJPEGRestartInterval, 0), 0, 65535));
    return header;
}

/// A whole JPEG stream: the header with the frame's size and the restart interval set, the
/// chunks' scan data with a restart marker after each but the last, and EOI.
TBytes AssembleStream(const THeader& header, std::uint32_t width, std::uint32_t height,
                      std::uint32_t restartInterval, std::span<const TBytes> chunks) {
    TBytes jpeg(2, 0xFF);
    jpeg[1] = MarkerSOI;
    jpeg.insert(jpeg.end(), header.Tables.begin(), header.Tables.end());
    if (restartInterval > 0) {
        const std::uint8_t interval[] = {static_cast<std::uint8_t>(restartInterval >> 8),
                                         static_cast<std::uint8_t>(restartInterval)};
        AppendSegment(jpeg, MarkerDRI, interval);
    }
    TBytes frame = header.Frame;
    frame[1] = static_cast<std::uint8_t>(height >> 8);
    frame[2] = static_cast<std::uint8_t>(height);
    frame[3] = static_cast<std::uint8_t>(width >> 8);
    frame[4] = static_cast<std::uint8_t>(width);
    AppendSegment(jpeg, header.FrameMarker, frame);
    jpeg.insert(jpeg.end(), header.Scan.begin(), header.Scan.end());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        jpeg.insert(jpeg.end(), chunks[i].begin(), chunks[i].end());
        if (restartInterval > 0 && i + 1 < chunks.size()) {
            jpeg.insert(jpeg.end(), {0xFF, static_cast<std::uint8_t>(MarkerRST0 + i % 8)});
        }
    }
    jpeg.insert(jpeg.end(), {0xFF, MarkerEOI});
    return jpeg;
}

/// The interchange-format data when the page has it, else nothing.
TBytes InterchangeData(TQmStream& stream, std::int64_t base, TQmTIFFIFDReader& ifd) {
    const std::int64_t offset = ifd.ReadInteger(TagJPEGInterchangeFormat, 0);
    if (offset <= 0) {
        return {};
    }
    return ReadAt(stream, base, offset, ifd.ReadInteger(TagJPEGInterchangeFormatLength, -1));
}

/// Whether the interchange data holds the scan itself, not just the header for the strips:
/// more than a marker follows its scan header.
bool HoldsWholeImage(const TBytes& interchange, std::size_t headerEnd, const THeader& header) {
    return !header.Scan.empty() && interchange.size() > headerEnd + 2;
}

/// The scan data of every strip or tile, cut at the end of the file.
std::vector<TBytes> ReadChunks(TQmStream& stream, std::int64_t base, const TQmOldJPEGPage& page) {
    std::vector<TBytes> chunks;
    for (std::size_t i = 0; i < page.Offsets.size(); ++i) {
        chunks.push_back(
            ReadAt(stream, base, page.Offsets[i], i < page.Counts.size() ? page.Counts[i] : -1));
    }
    return chunks;
}

std::uint64_t TotalBytes(const std::vector<TBytes>& chunks) {
    std::uint64_t total = 0;
    for (const TBytes& chunk : chunks) {
        total += chunk.size();
    }
    return total;
}

/// Decodes the strips as one scan. Strips shorter than the image hold whole rows of MCUs, each
/// strip coded from fresh predictors as after a restart marker, so one goes between them (the
/// interval: the MCUs of a strip). Strips whose height is no multiple of the MCU's can only
/// continue one scan and are joined as they are.
bool DecodeStrips(const THeader& header, const TFrame& frame, const std::vector<TBytes>& chunks,
                  const TQmOldJPEGPage& page, TQmJPEGSamples& samples) {
    if (page.Width > limits::MaxJpegFrameSide || page.Height > limits::MaxJpegFrameSide) {
        return false;
    }
    std::uint32_t restartInterval = header.RestartInterval;
    const std::uint32_t mcuWidth = 8 * frame.MaxH;
    const std::uint32_t mcuHeight = 8 * frame.MaxV;
    if (chunks.size() > 1 && page.ChunkHeight % mcuHeight == 0) {
        restartInterval = (page.Width + mcuWidth - 1) / mcuWidth * (page.ChunkHeight / mcuHeight);
        restartInterval = restartInterval > 65535 ? 0 : restartInterval;
    }
    return DecodeJPEGSamples(
        AssembleStream(header, page.Width, page.Height, restartInterval, chunks), 0, 0, samples);
}

/// Decodes every tile as a scan of its own; false when none decodes.
bool DecodeTiles(const THeader& header, const std::vector<TBytes>& chunks,
                 const TQmOldJPEGPage& page, TQmJPEGSamples& samples) {
    if (page.ChunkWidth > limits::MaxJpegFrameSide || page.ChunkHeight > limits::MaxJpegFrameSide) {
        return false;
    }
    const std::uint32_t across = (page.Width + page.ChunkWidth - 1) / page.ChunkWidth;
    const std::uint32_t down = (page.Height + page.ChunkHeight - 1) / page.ChunkHeight;
    bool any = false;
    for (std::uint32_t ty = 0; ty < down; ++ty) {
        for (std::uint32_t tx = 0; tx < across; ++tx) {
            const std::size_t index = std::size_t{ty} * across + tx;
            if (CancelRequested(samples.CancelRequest)) {
                return false;
            }
            if (index >= chunks.size() || chunks[index].empty()) {
                continue;
            }
            const TBytes jpeg =
                AssembleStream(header, page.ChunkWidth, page.ChunkHeight, header.RestartInterval,
                               std::span<const TBytes>(&chunks[index], 1));
            any = DecodeJPEGSamples(jpeg, tx * page.ChunkWidth, ty * page.ChunkHeight, samples) ||
                  any;
        }
    }
    return any;
}

/// Decodes the strips or tiles under the header: the interchange data's, or else the one the
/// table tags describe; the scan header may come with the first chunk.
bool DecodeChunks(TQmStream& stream, std::int64_t base, TQmTIFFIFDReader& ifd,
                  const TQmOldJPEGPage& page, THeader header, std::vector<TBytes> chunks,
                  TQmJPEGSamples& samples) {
    if (header.Frame.empty()) {
        std::optional<THeader> fromTags = HeaderFromTags(stream, base, ifd, page, page.Samples);
        if (!fromTags) {
            return false;
        }
        header = std::move(*fromTags);
    }
    if (header.Scan.empty()) {
        const std::size_t scanStart = TakeSegments(chunks.front(), header);
        chunks.front().erase(chunks.front().begin(),
                             chunks.front().begin() + static_cast<std::ptrdiff_t>(scanStart));
    }
    const std::optional<TFrame> frame = ParseFrame(header.Frame);
    if (!frame || header.Scan.empty()) {
        return false;
    }
    return page.Tiled ? DecodeTiles(header, chunks, page, samples)
                      : DecodeStrips(header, *frame, chunks, page, samples);
}

}  // namespace

bool DecodeOldJPEGPage(TQmStream& stream, std::int64_t base, TQmTIFFIFDReader& ifd,
                       const TQmOldJPEGPage& page, const std::atomic<bool>* cancelRequest,
                       TQmBitmap& bitmap) {
    if ((page.Samples != 1 && page.Samples != 3) || page.Offsets.empty()) {
        return false;
    }
    const TBytes interchange = InterchangeData(stream, base, ifd);
    THeader header;
    const std::size_t headerEnd = TakeSegments(interchange, header);
    const bool whole = HoldsWholeImage(interchange, headerEnd, header);
    std::vector<TBytes> chunks = whole ? std::vector<TBytes>{} : ReadChunks(stream, base, page);
    const std::uint64_t codedBytes = whole ? interchange.size() : TotalBytes(chunks);
    TQmJPEGSamples samples{page.Width, page.Height, page.Samples, {}, cancelRequest};
    if (samples.Bytes() > codedBytes * limits::MaxJpegExpansion + limits::DecodeSlackBytes ||
        !AllocateSamples(samples)) {
        return false;
    }
    const bool decoded = whole ? DecodeJPEGSamples(interchange, 0, 0, samples)
                               : DecodeChunks(stream, base, ifd, page, std::move(header),
                                              std::move(chunks), samples);
    if (!decoded || !bitmap.Allocate(static_cast<std::int32_t>(page.Width),
                                     static_cast<std::int32_t>(page.Height), qm24RGB)) {
        return false;
    }
    StoreJPEGSamples(samples, page.Photometric, page.YCbCr, bitmap);
    return true;
}

}  // namespace quillmere
