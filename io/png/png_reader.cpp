#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/global_settings.h"
#include "io/limits.h"
#include "io/png/png.h"
#include "io/png/png_text.h"
#include "io/row_sink.h"

namespace quillmere {

namespace {

/// What the libpng callbacks share with the reader: how the read ended and the library's text
/// of the error that ended it.
struct TPngReadState {
    TQmStream* Stream;
    bool Failed;
    bool ExtraData;
    bool HitEnd;
    char Message[128];
};

void ReadData(png_structp png, png_bytep data, std::size_t length) {
    auto* state = static_cast<TPngReadState*>(png_get_io_ptr(png));
    if (state->Stream->Read(data, static_cast<std::int64_t>(length)) !=
        static_cast<std::int64_t>(length)) {
        state->HitEnd = true;
        png_error(png, "Read error");
    }
}

/// Trailing compressed data after the last row is harmless: reading stops there and the image
/// stands. Every other error fails the read.
[[noreturn]] void ReadError(png_structp png, png_const_charp message) {
    auto* state = static_cast<TPngReadState*>(png_get_error_ptr(png));
    if (std::strcmp(message, "Extra compressed data") == 0) {
        state->ExtraData = true;
    } else {
        state->Failed = true;
        std::snprintf(state->Message, sizeof state->Message, "%s", message);
    }
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

/// libpng's allocations, refused beyond limits::MaxPngAllocationBytes: a refused chunk is
/// skipped or fails the read at once.
png_voidp AllocateLimited(png_structp, png_alloc_size_t size) {
    return size > limits::MaxPngAllocationBytes ? nullptr : std::malloc(size);
}

void FreeAllocated(png_structp, png_voidp memory) {
    std::free(memory);
}

/// The libpng read structures of one read, with one guarded method per library step (see
/// jpeg_codec.h for why the steps are small and hold nothing with a destructor).
class TPngDecoder {
  public:
    explicit TPngDecoder(TQmStream& stream) : fState{&stream, false, false, false, {}} {
        fPng = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &fState, ReadError, IgnoreWarning,
                                        nullptr, AllocateLimited, FreeAllocated);
        if (fPng != nullptr) {
            fInfo = png_create_info_struct(fPng);
        }
    }
    ~TPngDecoder() { png_destroy_read_struct(&fPng, &fInfo, nullptr); }
    TPngDecoder(const TPngDecoder&) = delete;
    TPngDecoder& operator=(const TPngDecoder&) = delete;

    bool Created() const { return fPng != nullptr && fInfo != nullptr; }
    png_structp Png() const { return fPng; }
    png_infop Info() const { return fInfo; }
    bool ExtraData() const { return fState.ExtraData; }
    /// Why the library stopped.
    TLoadFailure Failure() const {
        if (fState.HitEnd) {
            return {lfCutShort, DataEndsEarly, {"PNG"}};
        }
        if (std::strcmp(fState.Message, "Not a PNG file") == 0) {
            return {lfNotThisType, TQmMessageText().Raw(fState.Message)};
        }
        return {lfOther, TQmMessageText().Raw(fState.Message)};
    }

    bool ReadInfo() {
        if (setjmp(png_jmpbuf(fPng)) != 0) {
            return false;
        }
        png_set_read_fn(fPng, &fState, ReadData);
        png_read_info(fPng, fInfo);
        return true;
    }

    /// Sets the transformations and answers the number of passes (0 on failure).
    int Prepare(bool expand, bool strip16, bool pack, bool grayToRGB, bool bgr, bool tRNSToAlpha,
                bool swap) {
        if (setjmp(png_jmpbuf(fPng)) != 0) {
            return 0;
        }
        if (expand) {
            png_set_expand(fPng);
        }
        if (strip16) {
            png_set_strip_16(fPng);
        }
        if (pack) {
            png_set_packing(fPng);
        }
        if (grayToRGB) {
            png_set_gray_to_rgb(fPng);
        }
        if (bgr) {
            png_set_bgr(fPng);
        }
        if (tRNSToAlpha) {
            png_set_tRNS_to_alpha(fPng);
        }
        if (swap) {
            png_set_swap(fPng);
        }
        const int passes = png_set_interlace_handling(fPng);
        png_read_update_info(fPng, fInfo);
        return passes;
    }

    bool ReadRow(std::uint8_t* row) {
        if (setjmp(png_jmpbuf(fPng)) != 0) {
            return false;
        }
        png_read_row(fPng, row, nullptr);
        return true;
    }

  private:
    TPngReadState fState;
    png_structp fPng = nullptr;
    png_infop fInfo = nullptr;
};

std::int32_t DotsPerInch(png_uint_32 pixelsPerMeter, std::int32_t fallback) {
    const auto dpi = static_cast<std::int32_t>(std::nearbyint(pixelsPerMeter / 100.0 * 2.54));
    return dpi == 0 ? fallback : dpi;
}

/// The file's header values, as libpng reports them.
struct THeader {
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    int Depth = 0;
    int ColorType = 0;
    int Interlace = 0;
    bool HasTRNS = false;

    bool IsPalette() const { return ColorType == PNG_COLOR_TYPE_PALETTE; }
    bool IsGrey() const { return (ColorType & PNG_COLOR_MASK_COLOR) == 0; }
};

/// Reads a whole PNG into the bitmap; the steps share the decoder and the header.
class TPngReader {
  public:
    TPngReader(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
               const TProgressRec& progress)
        : fStream(stream),
          fBitmap(bitmap),
          fParams(params),
          fProgress(progress),
          fDecoder(stream) {}

    /// False when the read failed, with the reason given to the progress record.
    bool Run() {
        if (!ReadHeaders()) {
            return false;
        }
        const TQmPixelFormat format = TargetFormat(fNative);
        TQmRowSink* sink = TakingSink(format);
        if (sink == nullptr && !fBitmap.Allocate(static_cast<std::int32_t>(fHeader.Width),
                                                 static_cast<std::int32_t>(fHeader.Height),
                                                 format)) {
            return Fail(NoMemoryFor(fHeader.Width, fHeader.Height));
        }
        if (format == qm8p) {
            fBitmap.PaletteBuffer() = fParams.ColorMap;
        }
        const bool rowsRead = ReadRows(fPasses, sink);
        if (fProgress.IsAborting()) {
            return false;  // cancelled
        }
        if (!rowsRead && !fDecoder.ExtraData()) {
            return Fail(fDecoder.Failure());
        }
        if (sink != nullptr) {
            sink->Finish(fBitmap);
            return true;
        }
        // The read stops at the last row: what follows it (more image data, which libpng would
        // inflate only to throw away, and the chunks after it) holds nothing the image needs.
        if (fNative && fHeader.IsPalette()) {
            AlphaFromTRNS();
        }
        return true;
    }

    /// What Run would make, from the headers alone.
    std::optional<TImageShape> Probe() {
        if (!ReadHeaders()) {
            return std::nullopt;
        }
        const bool paletteAlpha = fNative && fHeader.IsPalette() && fHeader.HasTRNS;
        return TImageShape{static_cast<std::int32_t>(fHeader.Width),
                           static_cast<std::int32_t>(fHeader.Height), TargetFormat(fNative),
                           fChannels == 4 || paletteAlpha};
    }

  private:
    /// Everything before the rows: the header and chunks, the transformations and the
    /// description of the image.
    bool ReadHeaders() {
        if (!fDecoder.Created()) {
            return Fail({lfOther, {"LoadLibpngNotStarted", "libpng could not start"}});
        }
        if (!fDecoder.ReadInfo()) {
            return Fail(fDecoder.Failure());
        }
        png_get_IHDR(fDecoder.Png(), fDecoder.Info(), &fHeader.Width, &fHeader.Height,
                     &fHeader.Depth, &fHeader.ColorType, &fHeader.Interlace, nullptr, nullptr);
        fHeader.HasTRNS = png_get_valid(fDecoder.Png(), fDecoder.Info(), PNG_INFO_tRNS) != 0;
        if (auto tooLarge = DeclaredSizeProblem(fHeader.Width, fHeader.Height, fStream.Size(),
                                                limits::PngPixelsPerByte)) {
            return Fail(std::move(*tooLarge));
        }
        TakeTexts();
        TakeProfile();
        TakeBackground();
        // 16-bit samples the caller keeps: grey as qm16g, RGB as qm48RGB, both opaque only.
        const bool sixteenBit = fParams.KeepSixteenBit && fHeader.Depth == 16 && !fHeader.HasTRNS;
        fRGB48 = sixteenBit && fHeader.ColorType == PNG_COLOR_TYPE_RGB;
        fNative = (fParams.NativePixelFormat &&
                   (fHeader.IsPalette() ||
                    (fHeader.ColorType == PNG_COLOR_TYPE_GRAY && fHeader.Depth >= 8))) ||
                  (sixteenBit && fHeader.ColorType == PNG_COLOR_TYPE_GRAY);
        fPasses = PrepareTransforms(fNative);
        if (fPasses == 0) {
            return Fail(fDecoder.Failure());
        }
        TakeDescription();
        return true;
    }

    bool Fail(TLoadFailure failure) const {
        fProgress.Fail(std::move(failure));
        return false;
    }

    void TakeTexts() {
        fParams.PNG_TextKeys.clear();
        fParams.PNG_TextValues.clear();
        png_textp texts = nullptr;
        const int count = png_get_text(fDecoder.Png(), fDecoder.Info(), &texts, nullptr);
        for (int i = 0; i < count; ++i) {
            const bool international = texts[i].compression >= PNG_ITXT_COMPRESSION_NONE;
            const char* value = texts[i].text != nullptr ? texts[i].text : "";
            fParams.PNG_TextKeys.push_back(Latin1ToUtf8(texts[i].key));
            fParams.PNG_TextValues.push_back(international ? std::string(value)
                                                           : Latin1ToUtf8(value));
        }
    }

    void TakeProfile() {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(fDecoder.Png(), fDecoder.Info(), &name, &compression, &profile, &length) !=
                0 &&
            profile != nullptr) {
            fParams.InputICCProfile.SetRaw(std::vector<std::uint8_t>(profile, profile + length));
        }
    }

    /// The bKGD colour in 8 bits per component; without one, the default the caller set.
    void TakeBackground() {
        png_color_16p background = nullptr;
        if (png_get_bKGD(fDecoder.Png(), fDecoder.Info(), &background) == 0 ||
            background == nullptr) {
            return;
        }
        if (fHeader.IsPalette()) {
            png_colorp palette = nullptr;
            int count = 0;
            png_get_PLTE(fDecoder.Png(), fDecoder.Info(), &palette, &count);
            if (background->index < count) {
                const png_color& c = palette[background->index];
                fParams.PNG_Background = TRGB{c.blue, c.green, c.red};
            }
            return;
        }
        const auto scale = [this](png_uint_16 value) {
            const int maximum = (1 << fHeader.Depth) - 1;
            return static_cast<std::uint8_t>(
                fHeader.Depth == 16 ? value >> 8 : std::min(value * 255 / maximum, 255));
        };
        if (fHeader.IsGrey()) {
            const std::uint8_t grey = scale(background->gray);
            fParams.PNG_Background = TRGB{grey, grey, grey};
        } else {
            fParams.PNG_Background =
                TRGB{scale(background->blue), scale(background->green), scale(background->red)};
        }
    }

    int PrepareTransforms(bool native) {
        const int depth = fHeader.Depth;
        if (fRGB48) {
            return fDecoder.Prepare(false, false, false, false, false, false, true);
        }
        if (native) {
            return fDecoder.Prepare(false, false, depth < 8, false, false, false, depth == 16);
        }
        // A 1-bit palette expands too: each bit becomes its palette entry's colour.
        const bool expand = fHeader.IsPalette() || (fHeader.IsGrey() && depth >= 2 && depth <= 7);
        const bool colour = depth > 1 || fHeader.IsPalette();
        return fDecoder.Prepare(expand, true, depth >= 2 && depth <= 7,
                                fHeader.IsGrey() && depth > 1, colour, colour && fHeader.HasTRNS,
                                false);
    }

    void TakeDescription() {
        png_structp png = fDecoder.Png();
        png_infop info = fDecoder.Info();
        fParams.ImageCount = 1;
        fParams.Width = fParams.OriginalWidth = static_cast<std::int32_t>(fHeader.Width);
        fParams.Height = fParams.OriginalHeight = static_cast<std::int32_t>(fHeader.Height);
        fParams.BitsPerSample = fHeader.IsPalette() ? 8 : fHeader.Depth;
        switch (fHeader.ColorType) {
            case PNG_COLOR_TYPE_RGB:
                fParams.SamplesPerPixel = 3;
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                fParams.SamplesPerPixel = 2;
                break;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                fParams.SamplesPerPixel = 4;
                break;
            default:
                fParams.SamplesPerPixel = 1;
                break;
        }
        const TQmGlobalSettings& settings = QmGlobalSettings();
        fParams.SetDpiX(DotsPerInch(png_get_x_pixels_per_meter(png, info), settings.DefaultDPIX));
        fParams.SetDpiY(DotsPerInch(png_get_y_pixels_per_meter(png, info), settings.DefaultDPIY));
        fParams.FreeColorMap();
        png_colorp palette = nullptr;
        int count = 0;
        if (fHeader.IsPalette() && png_get_PLTE(png, info, &palette, &count) != 0) {
            for (int i = 0; i < count; ++i) {
                fParams.ColorMap.push_back(TRGB{palette[i].blue, palette[i].green, palette[i].red});
            }
            fParams.ColorMapCount = count;
        }
        fParams.PNG_Interlaced = fHeader.Interlace != PNG_INTERLACE_NONE;
        fChannels = png_get_channels(png, info);
    }

    TQmPixelFormat TargetFormat(bool native) const {
        if (fHeader.IsGrey() && fHeader.Depth == 1 && fHeader.ColorType == PNG_COLOR_TYPE_GRAY) {
            return qm1g;
        }
        if (fRGB48) {
            return qm48RGB;
        }
        if (native) {
            return fHeader.IsPalette() ? qm8p : fHeader.Depth == 16 ? qm16g : qm8g;
        }
        return qm24RGB;
    }

    /// The row sink of the parameters, where it takes this image's rows: opaque colour rows
    /// read in one pass (interlaced rows arrive pass by pass over the whole image).
    TQmRowSink* TakingSink(TQmPixelFormat format) const {
        TQmRowSink* sink = fParams.RowSink;
        if (sink == nullptr || fPasses != 1 || fChannels != 3 || format != qm24RGB ||
            !sink->Begin(static_cast<std::int32_t>(fHeader.Width),
                         static_cast<std::int32_t>(fHeader.Height), format)) {
            return nullptr;
        }
        return sink;
    }

    /// Rows pass by pass. Three-channel and native rows go straight into the bitmap (libpng fills
    /// in each pass's pixels around what earlier passes left) or through a row buffer to the
    /// sink; four-channel rows go through a B, G, R, A buffer (the whole image when interlaced).
    bool ReadRows(int passes, TQmRowSink* sink) {
        const auto width = static_cast<std::size_t>(fHeader.Width);
        const auto height = static_cast<std::int32_t>(fHeader.Height);
        const bool withAlpha = fChannels == 4;
        const std::size_t bufferRows =
            withAlpha && passes > 1 ? static_cast<std::size_t>(height) : 1;
        std::vector<std::uint8_t> buffer;
        if (withAlpha) {
            buffer.resize(width * 4 * bufferRows);
        } else if (sink != nullptr) {
            buffer.resize(width * 3);
        }
        TQmBitmap* alpha = withAlpha ? &fBitmap.AlphaChannel() : nullptr;
        if (alpha != nullptr) {
            alpha->SetFull(false);
        }
        TRowProgress rowProgress(fProgress, height * passes);
        std::int64_t done = 0;
        for (int pass = 0; pass < passes; ++pass) {
            for (std::int32_t y = 0; y < height; ++y, ++done) {
                if (fProgress.IsAborting()) {
                    return false;
                }
                std::uint8_t* row = sink != nullptr ? buffer.data() : fBitmap.RowPointer(y);
                std::uint8_t* target = row;
                if (withAlpha) {
                    target = buffer.data() +
                             (bufferRows > 1 ? static_cast<std::size_t>(y) : 0) * width * 4;
                }
                const bool read = fDecoder.ReadRow(target);
                // Trailing compressed data is only found once the last row is complete and
                // handed out; the whole image keeps that row, so the sink takes it too.
                if (sink != nullptr && (read || (y + 1 == height && fDecoder.ExtraData()))) {
                    sink->PutRow(row);
                }
                if (!read) {
                    return false;
                }
                if (withAlpha) {
                    SplitAlpha(target, row, alpha->RowPointer(y), width);
                }
                rowProgress.Report(done + 1);
            }
        }
        return true;
    }

    static void SplitAlpha(const std::uint8_t* bgra, std::uint8_t* bgr, std::uint8_t* alpha,
                           std::size_t width) {
        for (std::size_t x = 0; x < width; ++x) {
            std::memcpy(bgr + 3 * x, bgra + 4 * x, 3);
            alpha[x] = bgra[4 * x + 3];
        }
    }

    /// With palette images kept as qm8p, transparency comes from the tRNS entry of each index.
    void AlphaFromTRNS() {
        png_bytep trans = nullptr;
        int count = 0;
        if (png_get_tRNS(fDecoder.Png(), fDecoder.Info(), &trans, &count, nullptr) == 0 ||
            count <= 0) {
            return;
        }
        std::uint8_t table[256];
        std::fill(std::begin(table), std::end(table), 255);
        std::copy_n(trans, std::min(count, 256), table);
        TQmBitmap& alpha = fBitmap.AlphaChannel();
        for (std::int32_t y = 0; y < fBitmap.Height(); ++y) {
            const std::uint8_t* index = fBitmap.RowPointer(y);
            std::uint8_t* out = alpha.RowPointer(y);
            for (std::int32_t x = 0; x < fBitmap.Width(); ++x) {
                out[x] = table[index[x]];
            }
        }
        alpha.SetFull(false);
    }

    TQmStream& fStream;
    TQmBitmap& fBitmap;
    TQmIOParams& fParams;
    const TProgressRec& fProgress;
    TPngDecoder fDecoder;
    THeader fHeader;
    int fChannels = 0;
    bool fNative = false;
    bool fRGB48 = false;
    int fPasses = 0;
};

}  // namespace

void ReadPNGStream(TQmStream& stream, TQmBitmap& bitmap, TQmIOParams& params,
                   const TProgressRec& progress) {
    TPngReader reader(stream, bitmap, params, progress);
    reader.Run();
}

std::optional<TImageShape> ProbePNGStream(TQmStream& stream, TQmIOParams& params) {
    TQmBitmap unused;
    const TSilentProgress progress;
    TPngReader reader(stream, unused, params, progress.Record());
    return reader.Probe();
}

}  // namespace quillmere
