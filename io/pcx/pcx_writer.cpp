#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "image/global_settings.h"
#include "image/quantizer.h"
#include "io/byte_order.h"
#include "io/codecs/byte_buffer.h"
#include "io/opaque_copy.h"
#include "io/pcx/pcx.h"

namespace quillmere {

namespace {

constexpr std::size_t HeaderSize = 128;
constexpr std::uint8_t PaletteMarker = 12;
/// Coded data is handed to the stream in blocks of about this size.
constexpr std::size_t FlushSize = 1 << 20;

/// The file layout chosen from the pixel depth.
struct TPcxLayout {
    std::int32_t Depth = 24;
    std::int32_t BitsPerPlane = 8;
    std::int32_t Planes = 3;
    /// Bytes of pixel data per plane line, before padding to BytesPerLine.
    std::int64_t SourceBytes = 0;
    std::int64_t BytesPerLine = 0;
};

/// The depth of the file: 1 for one bit per sample, else bits x samples; depths without a
/// layout of their own (grey with alpha, 16-bit grey, 48-bit colour) are written as 24 bits, the
/// layout that keeps the most of such an image.
std::int32_t ChooseDepth(TQmIOParams& params) {
    if (params.SamplesPerPixel > 3) {
        params.SamplesPerPixel = 3;
    }
    if (params.BitsPerSample == 1) {
        return 1;
    }
    const std::int32_t depth = params.BitsPerSample * params.SamplesPerPixel;
    if (depth == 4 || depth == 8 || depth == 24) {
        return depth;
    }
    params.BitsPerSample = 8;
    params.SamplesPerPixel = 3;
    return 24;
}

TPcxLayout LayoutFor(std::int32_t depth, std::int32_t width) {
    TPcxLayout layout;
    layout.Depth = depth;
    layout.BitsPerPlane = depth == 24 ? 8 : depth;
    layout.Planes = depth == 24 ? 3 : 1;
    layout.SourceBytes = (std::int64_t{width} * layout.BitsPerPlane + 7) / 8;
    layout.BytesPerLine = (layout.SourceBytes + 1) / 2 * 2;
    return layout;
}

// --- Palettes ----------------------------------------------------------------------------------

int GreyOf(TRGB colour) {
    const TQmGlobalSettings& settings = QmGlobalSettings();
    const int weighted = settings.RedToGrayCoef * colour.r + settings.GreenToGrayCoef * colour.g +
                         settings.BlueToGrayCoef * colour.b;
    return static_cast<int>(std::nearbyint(weighted / 100.0));
}

/// The first two colours of a 24-bit image, or nothing when it has one colour or more than two.
std::optional<std::array<TRGB, 2>> TwoColours(const TQmBitmap& image) {
    std::array<TRGB, 2> colours{};
    int found = 0;
    for (std::int32_t y = 0; y < image.Height(); ++y) {
        const auto* row = reinterpret_cast<const TRGB*>(image.RowPointer(y));
        for (std::int32_t x = 0; x < image.Width(); ++x) {
            if ((found > 0 && row[x] == colours[0]) || (found > 1 && row[x] == colours[1])) {
                continue;
            }
            if (found == 2) {
                return std::nullopt;
            }
            colours[static_cast<std::size_t>(found++)] = row[x];
        }
    }
    if (found != 2) {
        return std::nullopt;
    }
    if (GreyOf(colours[1]) < GreyOf(colours[0])) {
        std::swap(colours[0], colours[1]);
    }
    return colours;
}

/// Turns the rows of the working image into the bytes of the plane lines.
class TLineSource {
  public:
    virtual ~TLineSource() = default;
    /// The palette entries of the header (up to 16) and of the trailing block (256 or none).
    std::vector<TRGB> HeaderPalette;
    std::vector<TRGB> TrailingPalette;
    /// Fills `planes` (Planes x BytesPerLine bytes, padding already zero) from row y.
    virtual void Line(std::int32_t y, std::span<std::uint8_t> planes) = 0;
};

/// A qm1g image: its bits as stored, black and white in the header.
class TBitsSource final : public TLineSource {
  public:
    explicit TBitsSource(const TQmBitmap& image) : fImage(image) {
        HeaderPalette = {TRGB{0, 0, 0}, TRGB{255, 255, 255}};
    }
    void Line(std::int32_t y, std::span<std::uint8_t> planes) override {
        const auto bytes = static_cast<std::size_t>((fImage.Width() + 7) / 8);
        std::memcpy(planes.data(), fImage.RowPointer(y), bytes);
        if (fImage.Width() % 8 != 0) {
            // Bits past the last pixel are not the image's: they stay zero in the file.
            planes[bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (fImage.Width() % 8));
        }
    }

  private:
    const TQmBitmap& fImage;
};

/// A 24-bit image of exactly two colours: bit 1 marks the lighter, header entry 1.
class TTwoColourSource final : public TLineSource {
  public:
    TTwoColourSource(const TQmBitmap& image, std::array<TRGB, 2> colours)
        : fImage(image), fLight(colours[1]) {
        HeaderPalette = {colours[0], colours[1]};
    }
    void Line(std::int32_t y, std::span<std::uint8_t> planes) override {
        const auto* row = reinterpret_cast<const TRGB*>(fImage.RowPointer(y));
        for (std::int32_t x = 0; x < fImage.Width(); ++x) {
            if (row[x] == fLight) {
                planes[static_cast<std::size_t>(x >> 3)] |=
                    static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
        }
    }

  private:
    const TQmBitmap& fImage;
    TRGB fLight;
};

/// 4 or 8 bits: indices of the palette the quantiser chose for the image.
class TIndexSource final : public TLineSource {
  public:
    TIndexSource(const TQmBitmap& image, std::int32_t depth)
        : fImage(image),
          fDepth(depth),
          fPalette(static_cast<std::size_t>(1) << depth),
          fQuantizer(image, 1 << depth, fPalette) {
        (depth == 4 ? HeaderPalette : TrailingPalette) = fPalette;
    }
    void Line(std::int32_t y, std::span<std::uint8_t> planes) override {
        const auto* row = reinterpret_cast<const TRGB*>(fImage.RowPointer(y));
        for (std::int32_t x = 0; x < fImage.Width(); ++x) {
            const auto index = static_cast<std::uint8_t>(fQuantizer.RGBIndex(row[x]));
            if (fDepth == 8) {
                planes[static_cast<std::size_t>(x)] = index;
            } else {
                planes[static_cast<std::size_t>(x >> 1)] |=
                    static_cast<std::uint8_t>(x % 2 == 0 ? index << 4 : index);
            }
        }
    }

  private:
    const TQmBitmap& fImage;
    std::int32_t fDepth;
    std::vector<TRGB> fPalette;
    TQmQuantizer fQuantizer;
};

/// 24 bits: the red, green and blue plane lines.
class TPlanesSource final : public TLineSource {
  public:
    TPlanesSource(const TQmBitmap& image, std::int64_t bytesPerLine)
        : fImage(image), fBytesPerLine(static_cast<std::size_t>(bytesPerLine)) {}
    void Line(std::int32_t y, std::span<std::uint8_t> planes) override {
        const std::uint8_t* pixel = fImage.RowPointer(y);
        std::uint8_t* red = planes.data();
        std::uint8_t* green = red + fBytesPerLine;
        std::uint8_t* blue = green + fBytesPerLine;
        for (std::int32_t x = 0; x < fImage.Width(); ++x, pixel += 3) {
            blue[x] = pixel[0];
            green[x] = pixel[1];
            red[x] = pixel[2];
        }
    }

  private:
    const TQmBitmap& fImage;
    std::size_t fBytesPerLine;
};

// --- Coding ------------------------------------------------------------------------------------

/// One plane line in PCX run-length code: runs of up to 63 equal bytes as (0xC0 + n, byte); a
/// single byte below 0xC0 stands for itself. An odd number of source bytes gets a literal zero
/// so that the line decodes to the even bytes-per-line count.
void EncodePlaneLine(std::span<const std::uint8_t> line, TQmByteSink& sink) {
    std::size_t i = 0;
    while (i < line.size()) {
        const std::uint8_t value = line[i];
        std::size_t run = 1;
        while (i + run < line.size() && run < 63 && line[i + run] == value) {
            ++run;
        }
        if (run > 1 || value >= 0xC0) {
            sink.Put(static_cast<std::uint8_t>(0xC0 + run));
        }
        sink.Put(value);
        i += run;
    }
    if (line.size() % 2 != 0) {
        sink.Put(0);
    }
}

std::array<std::uint8_t, HeaderSize> Header(const TQmBitmap& image, const TQmIOParams& params,
                                            const TPcxLayout& layout,
                                            const std::vector<TRGB>& headerPalette) {
    std::array<std::uint8_t, HeaderSize> header{};
    header[0] = 10;
    header[1] = static_cast<std::uint8_t>(params.PCX_Version);
    header[2] = params.PCX_Compression == qmPCX_UNCOMPRESSED ? 0 : 1;
    header[3] = static_cast<std::uint8_t>(layout.BitsPerPlane);
    PutLE16(header.data() + 8, static_cast<std::uint32_t>(image.Width() - 1));
    PutLE16(header.data() + 10, static_cast<std::uint32_t>(image.Height() - 1));
    PutLE16(header.data() + 12, static_cast<std::uint32_t>(params.DpiX()));
    PutLE16(header.data() + 14, static_cast<std::uint32_t>(params.DpiY()));
    for (std::size_t i = 0; i < headerPalette.size() && i < 16; ++i) {
        header[16 + 3 * i] = headerPalette[i].r;
        header[17 + 3 * i] = headerPalette[i].g;
        header[18 + 3 * i] = headerPalette[i].b;
    }
    header[65] = static_cast<std::uint8_t>(layout.Planes);
    PutLE16(header.data() + 66, static_cast<std::uint32_t>(layout.BytesPerLine));
    PutLE16(header.data() + 68, layout.Depth == 24 ? 0 : 1);
    return header;
}

/// Writes to the stream, remembering a short write as a failure.
class TPcxOutput {
  public:
    TPcxOutput(TQmStream& stream, const TProgressRec& progress)
        : fStream(stream), fProgress(progress) {}

    void Write(std::span<const std::uint8_t> bytes) {
        const auto count = static_cast<std::int64_t>(bytes.size());
        if (fStream.Write(bytes.data(), count) != count) {
            fProgress.Abort();
        }
    }
    void Flush(TQmByteSink& sink) {
        Write(sink.Bytes());
        sink.Clear();
    }

  private:
    TQmStream& fStream;
    const TProgressRec& fProgress;
};

void WriteLines(TPcxOutput& out, std::int32_t height, const TQmIOParams& params,
                const TPcxLayout& layout, TLineSource& source, const TProgressRec& progress) {
    const auto bytesPerLine = static_cast<std::size_t>(layout.BytesPerLine);
    const auto sourceBytes = static_cast<std::size_t>(layout.SourceBytes);
    std::vector<std::uint8_t> planes(bytesPerLine * static_cast<std::size_t>(layout.Planes));
    const bool coded = params.PCX_Compression != qmPCX_UNCOMPRESSED;
    TQmByteSink pending;
    TRowProgress rowProgress(progress, height);
    for (std::int32_t y = 0; y < height; ++y) {
        if (progress.IsAborting()) {
            return;
        }
        std::fill(planes.begin(), planes.end(), 0);
        source.Line(y, planes);
        for (std::int32_t plane = 0; plane < layout.Planes; ++plane) {
            const std::span<const std::uint8_t> line(planes.data() + plane * bytesPerLine,
                                                     coded ? sourceBytes : bytesPerLine);
            if (coded) {
                EncodePlaneLine(line, pending);
            } else {
                pending.Append(line);
            }
        }
        if (pending.Size() >= FlushSize) {
            out.Flush(pending);
        }
        rowProgress.Report(y + 1);
    }
    out.Flush(pending);
}

void WriteTrailingPalette(TPcxOutput& out, const std::vector<TRGB>& palette) {
    std::vector<std::uint8_t> bytes(1 + 768, 0);
    bytes[0] = PaletteMarker;
    for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
        bytes[1 + 3 * i] = palette[i].r;
        bytes[2 + 3 * i] = palette[i].g;
        bytes[3 + 3 * i] = palette[i].b;
    }
    out.Write(bytes);
}

/// What the lines are made of. `scratch` receives a converted copy when the layout needs one:
/// the 1-bit reduction of an image of more than two colours, or 24 bits of a qm1g image.
std::unique_ptr<TLineSource> MakeLineSource(const TQmBitmap& image, const TPcxLayout& layout,
                                            TQmBitmap& scratch) {
    if (layout.Depth == 1) {
        if (image.PixelFormat() == qm1g) {
            return std::make_unique<TBitsSource>(image);
        }
        if (const auto colours = TwoColours(image)) {
            return std::make_unique<TTwoColourSource>(image, *colours);
        }
        scratch.AssignImage(image);
        scratch.SetPixelFormat(qm1g);
        return std::make_unique<TBitsSource>(scratch);
    }
    const TQmBitmap* rgb = &image;
    if (image.PixelFormat() != qm24RGB) {
        scratch.AssignImage(image);
        scratch.SetPixelFormat(qm24RGB);
        rgb = &scratch;
    }
    if (layout.Depth == 24) {
        return std::make_unique<TPlanesSource>(*rgb, layout.BytesPerLine);
    }
    return std::make_unique<TIndexSource>(*rgb, layout.Depth);
}

void WriteImage(TQmStream& stream, const TQmBitmap& image, TQmIOParams& params,
                const TProgressRec& progress) {
    const TPcxLayout layout = LayoutFor(ChooseDepth(params), image.Width());
    if (image.IsEmpty() || image.Width() > 0x10000 || image.Height() > 0x10000 ||
        layout.BytesPerLine > 0xFFFF) {
        // The header's 16-bit fields cannot describe the image.
        progress.Abort();
        return;
    }
    TQmBitmap scratch;
    const std::unique_ptr<TLineSource> source = MakeLineSource(image, layout, scratch);
    TPcxOutput out(stream, progress);
    out.Write(Header(image, params, layout, source->HeaderPalette));
    WriteLines(out, image.Height(), params, layout, *source, progress);
    if (layout.Depth == 8 && !progress.IsAborting()) {
        WriteTrailingPalette(out, source->TrailingPalette);
    }
}

}  // namespace

void WritePCXStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress) {
    if (bitmap.PixelFormat() != qm24RGB && bitmap.PixelFormat() != qm1g) {
        bitmap.SetPixelFormat(qm24RGB);
    }
    // PCX has no transparency.
    WriteMergedOntoWhite(
        bitmap, [&](const TQmBitmap& image) { WriteImage(stream, image, params, progress); });
}

}  // namespace quillmere
