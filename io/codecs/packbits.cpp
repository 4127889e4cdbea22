/*
 * Run-length codes byte rows in the PackBits form of TIFF, PSD and PDF/PostScript RunLengthDecode,
 * and decodes any of them. All three encoders share EncodeRuns, which varies only in the shortest
 * run worth a run code and passes the bytes between runs to PutLiterals in pieces of at most 128.
 * The decoder checks both the source and the target at every header, so a cut stream stops and
 * leaves the unfilled tail zeroed.
 */
#include "io/codecs/packbits.h"

#include <algorithm>
#include <cstring>

namespace quillmere {

namespace {

constexpr std::size_t MaxRun = 128;
constexpr std::uint8_t EndOfData = 128;

void PutLiterals(std::span<const std::uint8_t> bytes, TQmByteSink& sink) {
    while (!bytes.empty()) {
        // Long literal stretches are split: 300 bytes go out as headers 127, 127 and 43, carrying
        // 128, 128 and 44 bytes.
        const std::size_t count = std::min(bytes.size(), MaxRun);
        sink.Put(static_cast<std::uint8_t>(count - 1));
        sink.Append(bytes.first(count));
        bytes = bytes.subspan(count);
    }
}

/// Runs of at least `minRun` equal bytes become run codes; everything else is literal.
void EncodeRuns(std::span<const std::uint8_t> row, std::size_t minRun, TQmByteSink& sink) {
    std::size_t literalStart = 0;
    std::size_t i = 0;
    while (i < row.size()) {
        // A run shorter than minRun is stepped over whole, so with PSD's 4 the row A A A B gets no
        // run code and leaves as one literal header 3 followed by all four bytes.
        std::size_t run = 1;
        while (i + run < row.size() && run < MaxRun && row[i + run] == row[i]) {
            ++run;
        }
        if (run >= minRun) {
            PutLiterals(row.subspan(literalStart, i - literalStart), sink);
            // Header is 1 - run: 2 gives 0xFF and 128 gives 0x81, and literal headers stop at 127,
            // so 128 never appears as a header.
            sink.Put(static_cast<std::uint8_t>(1 - static_cast<std::int32_t>(run)));
            sink.Put(row[i]);
            literalStart = i + run;
        }
        i += run;
    }
    PutLiterals(row.subspan(literalStart), sink);
}

}  // namespace

void PackBitsEncodeTiff(std::span<const std::uint8_t> row, TQmByteSink& sink) {
    EncodeRuns(row, 2, sink);
}

void PackBitsEncodePsd(std::span<const std::uint8_t> row, TQmByteSink& sink) {
    EncodeRuns(row, 4, sink);
}

void RunLengthEncode(std::span<const std::uint8_t> data, TQmByteSink& sink) {
    EncodeRuns(data, 2, sink);
    sink.Put(EndOfData);
}

TQmDecodeResult PackBitsDecode(std::span<const std::uint8_t> source,
                               std::span<std::uint8_t> target) {
    std::size_t in = 0;
    std::size_t out = 0;
    while (out < target.size() && in < source.size()) {
        const auto header = static_cast<std::int8_t>(source[in++]);
        const std::size_t room = target.size() - out;
        if (header >= 0) {
            const std::size_t count = static_cast<std::size_t>(header) + 1;
            const std::size_t available = std::min(count, source.size() - in);
            const std::size_t copied = std::min(available, room);
            std::memcpy(target.data() + out, source.data() + in, copied);
            in += available;
            out += copied;
        } else if (header != -128 && in < source.size()) {
            const std::size_t count = static_cast<std::size_t>(1 - header);
            const std::size_t filled = std::min(count, room);
            std::memset(target.data() + out, source[in++], filled);
            out += filled;
        }
    }
    std::fill(target.begin() + static_cast<std::ptrdiff_t>(out), target.end(), std::uint8_t{0});
    return {out == target.size() ? qmdsComplete : qmdsShortData, in, out};
}

}  // namespace quillmere
