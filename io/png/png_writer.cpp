/*
 * Encodes a bitmap as PNG through libpng. WritePNGStream runs one TPngWriter, which normalises the
 * requested depth, checks the alpha channel for transparency, picks or converts a working image,
 * and then chooses a layout: colour type, depth, palette, transparency, background and ICC
 * profile. TPngEncoder guards each libpng step with its own setjmp and records short stream writes
 * in state it shares with the write callback. Rows are converted as the layout requires and handed
 * over once per interlace pass. The outcome becomes a progress abort, an exception, or nothing.
 */
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/global_settings.h"
#include "image/quantizer.h"
#include "io/png/png.h"
#include "io/png/png_text.h"
#include "platform/error.h"

namespace quillmere {

namespace {

// Given to libpng as both the error pointer and the I/O pointer. ShortWrite stays set once any
// write falls short, and it is checked before each row and after the end.
struct TPngWriteState {
    TQmStream* Stream;
    bool ShortWrite;
};

// libpng is not stopped on a short write; the flag makes the writer report an abort instead of a
// library error.
void WriteData(png_structp png, png_bytep data, std::size_t length) {
    auto* state = static_cast<TPngWriteState*>(png_get_io_ptr(png));
    const auto count = static_cast<std::int64_t>(length);
    if (state->Stream->Write(data, count) != count) {
        state->ShortWrite = true;
    }
}

void FlushData(png_structp) {}

// Jumps back to the setjmp of whichever TPngEncoder step is running, which then returns its
// failure value; the message is dropped.
[[noreturn]] void WriteError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// Warnings are dropped, so a profile refused as a benign error disappears without notice.
void IgnoreWarning(png_structp, png_const_charp) {}

/// The text chunks to write: keys and Latin-1 values owned here, the libpng records pointing
/// into them.
class TPngTexts {
  public:
    // Pairs past the end of the shorter list are ignored, and keys that are not Latin-1 or have
    // the wrong length are skipped. A value Latin-1 cannot hold keeps its UTF-8 form and is
    // flagged international. For example, a value containing U+20AC goes into iTXt, while one with
    // only U+00E9 goes into tEXt as byte 0xE9.
    TPngTexts(const std::vector<std::string>& keys, const std::vector<std::string>& values) {
        const std::size_t count = std::min(keys.size(), values.size());
        for (std::size_t i = 0; i < count; ++i) {
            std::optional<std::string> key = Utf8ToLatin1(keys[i]);
            if (!key || key->empty() || key->size() > 79) {
                continue;  // PNG keywords are 1 to 79 Latin-1 characters
            }
            std::optional<std::string> latin1 = Utf8ToLatin1(values[i]);
            fKeys.push_back(*key);
            fInternational.push_back(!latin1);
            fValues.push_back(latin1 ? *latin1 : values[i]);
        }
        // The records point into fKeys and fValues, so they are made only after those vectors stop
        // growing; pointers taken during the first loop could dangle once push_back reallocates.
        for (std::size_t i = 0; i < fKeys.size(); ++i) {
            png_text text{};
            // A value Latin-1 cannot hold goes into an international (UTF-8) chunk instead.
            text.compression =
                fInternational[i] ? PNG_ITXT_COMPRESSION_NONE : PNG_TEXT_COMPRESSION_NONE;
            text.key = fKeys[i].data();
            text.text = fValues[i].data();
            text.text_length = fInternational[i] ? 0 : fValues[i].size();
            text.itxt_length = fInternational[i] ? fValues[i].size() : 0;
            fRecords.push_back(text);
        }
    }

    std::vector<png_text>& Records() { return fRecords; }

  private:
    std::vector<std::string> fKeys;
    std::vector<std::string> fValues;
    // Parallel to fKeys and fValues: entry i tells whether value i is UTF-8 rather than Latin-1.
    std::vector<bool> fInternational;
    // Each record borrows the key and value strings at its own index, so this object must outlive
    // the header write.
    std::vector<png_text> fRecords;
};

/// Everything the header chunks say.
struct TPngLayout {
    int ColorType = PNG_COLOR_TYPE_RGB;
    int Depth = 8;
    bool Interlaced = false;
    std::vector<png_color> Palette;
    // One alpha value per palette entry, written as tRNS; set only for palette layouts.
    std::vector<png_byte> Trans;
    // Which fields count depends on the colour type: gray, index, or red, green and blue.
    png_color_16 Background{};
    png_uint_32 PixelsPerMeterX = 0;
    png_uint_32 PixelsPerMeterY = 0;
    int FilterMask = PNG_FILTER_NONE;
    int CompressionLevel = 5;
    /// The ICC profile for the iCCP chunk; empty for none.
    std::vector<std::uint8_t> Profile;
};

/// The libpng write structures of one write, with one guarded method per library step (see
/// jpeg_codec.h for why the steps are small and hold nothing with a destructor).
class TPngEncoder {
  public:
    // The info structure is made only when the write structure was; Created reports whether both
    // exist. fState is a member, so the pointer libpng keeps stays valid for as long as the
    // encoder lives.
    explicit TPngEncoder(TQmStream& stream) : fState{&stream, false} {
        fPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, &fState, WriteError, IgnoreWarning);
        if (fPng != nullptr) {
            fInfo = png_create_info_struct(fPng);
        }
    }
    ~TPngEncoder() { png_destroy_write_struct(&fPng, &fInfo); }
    // A copy would destroy the same libpng structures a second time.
    TPngEncoder(const TPngEncoder&) = delete;
    TPngEncoder& operator=(const TPngEncoder&) = delete;

    bool Created() const { return fPng != nullptr && fInfo != nullptr; }
    bool ShortWrite() const { return fState.ShortWrite; }

    /// Writes the chunks before the image data; answers the number of passes, 0 on failure.
    int WriteHeader(const TPngLayout& layout, std::vector<png_text>& texts, png_uint_32 width,
                    png_uint_32 height, bool packRows) {
        // Each step sets its own jump target, because jumping into a frame that has already
        // returned is undefined. A library error in any call below makes setjmp return nonzero
        // here.
        if (setjmp(png_jmpbuf(fPng)) != 0) {
            return 0;
        }
        png_set_write_fn(fPng, &fState, WriteData, FlushData);
        png_set_IHDR(fPng, fInfo, width, height, layout.Depth, layout.ColorType,
                     layout.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!layout.Palette.empty()) {
            png_set_PLTE(fPng, fInfo, layout.Palette.data(),
                         static_cast<int>(layout.Palette.size()));
        }
        if (!layout.Trans.empty()) {
            png_set_tRNS(fPng, fInfo, layout.Trans.data(), static_cast<int>(layout.Trans.size()),
                         nullptr);
        }
        if (!layout.Profile.empty()) {
            // libpng places iCCP before PLTE and IDAT, as PNG requires. A profile that libpng
            // finds unfit (damaged, or of the wrong colour space) is left out with a warning
            // instead of failing the whole image.
            png_set_benign_errors(fPng, 1);
            png_set_iCCP(fPng, fInfo, "ICC profile", PNG_COMPRESSION_TYPE_BASE,
                         layout.Profile.data(), static_cast<png_uint_32>(layout.Profile.size()));
        }
        png_set_pHYs(fPng, fInfo, layout.PixelsPerMeterX, layout.PixelsPerMeterY,
                     PNG_RESOLUTION_METER);
        png_set_filter(fPng, PNG_FILTER_TYPE_BASE, layout.FilterMask);
        png_color_16 background = layout.Background;
        png_set_bKGD(fPng, fInfo, &background);
        png_set_compression_level(fPng, layout.CompressionLevel);
        // Swaps the first and third sample of each colour pixel, so colour rows are handed over
        // blue first; grey and palette rows are unaffected.
        png_set_bgr(fPng);
        if (!texts.empty()) {
            png_set_text(fPng, fInfo, texts.data(), static_cast<int>(texts.size()));
        }
        png_write_info(fPng, fInfo);
        // Tells libpng that rows below 8 bits hold one sample per byte and must be packed on
        // output.
        if (packRows) {
            png_set_packing(fPng);
        }
        // The pass count is 7 for Adam7 and 1 otherwise, so 0 can only mean failure.
        return png_set_interlace_handling(fPng);
    }

    // Called for every row in every pass; with Adam7, libpng takes the pixels of the current pass
    // from each full row.
    bool WriteRow(const std::uint8_t* row) {
        if (setjmp(png_jmpbuf(fPng)) != 0) {
            return false;
        }
        png_write_row(fPng, row);
        return true;
    }

    bool WriteEnd() {
        if (setjmp(png_jmpbuf(fPng)) != 0) {
            return false;
        }
        png_write_end(fPng, fInfo);
        return true;
    }

  private:
    TPngWriteState fState;
    png_structp fPng = nullptr;
    png_infop fInfo = nullptr;
};

int FilterMask(TQmIOPNGFilter filter) {
    switch (filter) {
        case qmPNG_FILTER_SUB:
            return PNG_FILTER_SUB;
        case qmPNG_FILTER_UP:
            return PNG_FILTER_UP;
        case qmPNG_FILTER_AVG:
            return PNG_FILTER_AVG;
        case qmPNG_FILTER_PAETH:
            return PNG_FILTER_PAETH;
        case qmPNG_FILTER_ALL:
            return PNG_ALL_FILTERS;
        default:
            return PNG_FILTER_NONE;
    }
}

// Converts dots per inch to pixels per metre, using the fallback when dpi is not positive. For
// example, 300 dpi gives 30000 / 2.54 = 11811.02, which rounds to 11811.
png_uint_32 PixelsPerMeter(std::int32_t dpi, std::int32_t fallback) {
    return static_cast<png_uint_32>(std::lround((dpi > 0 ? dpi : fallback) * 100 / 2.54));
}

// Adjusts the caller's parameters in place. Any depth above 8 becomes 16, and a single sample of a
// depth other than 1, 8 or 16 becomes 8. For example, 12 becomes 16, and 4 with one sample becomes
// 8, while 4 with three samples stays 4.
void NormaliseBitsPerSample(TQmIOParams& params) {
    if (params.BitsPerSample > 8) {
        params.BitsPerSample = 16;
    }
    if (params.SamplesPerPixel == 1 && params.BitsPerSample != 1 && params.BitsPerSample != 8 &&
        params.BitsPerSample != 16) {
        params.BitsPerSample = 8;
    }
}

/// An alpha channel with any value below 255.
bool IsPartlyTransparent(const TQmBitmap* alpha) {
    if (alpha == nullptr) {
        return false;
    }
    for (std::int32_t y = 0; y < alpha->Height(); ++y) {
        const std::uint8_t* row = alpha->RowPointer(y);
        if (std::any_of(row, row + alpha->Width(), [](std::uint8_t a) { return a != 255; })) {
            return true;
        }
    }
    return false;
}

/// How rows are made from the working image.
enum class TRowKind { AsStored, Indexed, MaskedIndexed, Grey, RGBA, RGB48 };

/// Writes one image; the steps share the working image, the quantiser and the layout.
class TPngWriter {
  public:
    TPngWriter(TQmStream& stream, const TQmBitmap& bitmap, TQmIOParams& params,
               const TProgressRec& progress)
        : fBitmap(bitmap), fParams(params), fProgress(progress), fEncoder(stream) {}

    enum class TOutcome { Written, Aborted, LibraryError };

    TOutcome Run() {
        if (!fEncoder.Created()) {
            return TOutcome::LibraryError;
        }
        // Must come first: PrepareWorkingImage and ChooseLayout read the adjusted depth, and both
        // also depend on fMasked.
        NormaliseBitsPerSample(fParams);
        fAlpha = fBitmap.AlphaChannelOpt();
        fMasked = IsPartlyTransparent(fAlpha);
        PrepareWorkingImage();
        ChooseLayout();
        // Lives until Run returns, so the records handed to WriteHeader keep pointing at valid
        // strings.
        TPngTexts texts(fParams.PNG_TextKeys, fParams.PNG_TextValues);
        // qm1g rows are already packed as stored, so only other depths below 8 ask libpng to pack.
        const bool packRows = fLayout.Depth < 8 && fWork->PixelFormat() != qm1g;
        const int passes =
            fEncoder.WriteHeader(fLayout, texts.Records(), static_cast<png_uint_32>(fWork->Width()),
                                 static_cast<png_uint_32>(fWork->Height()), packRows);
        if (passes == 0) {
            return TOutcome::LibraryError;
        }
        const TOutcome rows = WriteRows(passes);
        if (rows != TOutcome::Written) {
            return rows;
        }
        if (!fEncoder.WriteEnd()) {
            return TOutcome::LibraryError;
        }
        return fEncoder.ShortWrite() ? TOutcome::Aborted : TOutcome::Written;
    }

  private:
    /// 1-bit output from a qm1g image (a 1-bit copy otherwise); true-colour output and palettes
    /// with transparency from a qm24RGB image; other palettes and greys from the image's own
    /// palette or grey levels. The caller's image is never converted.
    void PrepareWorkingImage() {
        const TQmPixelFormat format = fBitmap.PixelFormat();
        TQmPixelFormat wanted = format;
        if (fParams.BitsPerSample == 1) {
            wanted = qm1g;
        } else if (format == qm48RGB && !fMasked) {
            wanted = qm48RGB;
        } else if (fParams.SamplesPerPixel != 1 || fMasked) {
            wanted = qm24RGB;
        } else if (format != qm8p && format != qm8g && format != qm16g && format != qm1g) {
            wanted = qm24RGB;
        } else if (format == qm1g) {
            wanted = qm24RGB;
        }
        // fCopy owns the converted copy when one is needed, and fWork points at it or at the
        // caller's image. For example, an unmasked qm8p image written with one sample stays as it
        // is, while a masked qm48RGB image becomes qm24RGB.
        fWork = &fBitmap;
        if (wanted != format) {
            fCopy = std::make_unique<TQmBitmap>();
            fCopy->AssignImage(fBitmap);
            fCopy->SetPixelFormat(wanted);
            fWork = fCopy.get();
        }
    }

    void ChooseLayout() {
        const TQmGlobalSettings& settings = QmGlobalSettings();
        fLayout.Interlaced = fParams.PNG_Interlaced;
        fLayout.PixelsPerMeterX = PixelsPerMeter(fParams.DpiX(), settings.DefaultDPIX);
        fLayout.PixelsPerMeterY = PixelsPerMeter(fParams.DpiY(), settings.DefaultDPIY);
        fLayout.FilterMask = FilterMask(fParams.PNG_Filter);
        // Out-of-range levels are clamped: 12 becomes 9 and -1 becomes 0.
        fLayout.CompressionLevel = std::clamp(fParams.PNG_Compression, 0, 9);
        const TRGB background = fParams.PNG_Background;
        if (fWork->PixelFormat() == qm1g) {
            fLayout.ColorType = PNG_COLOR_TYPE_GRAY;
            // The background grey compares the mean of its channels with 128; for example, (200,
            // 100, 60) gives 120, so the background is 0.
            fLayout.Depth = 1;
            fLayout.Background.gray =
                (background.r + background.g + background.b) / 3 >= 128 ? 1 : 0;
            fRowKind = TRowKind::AsStored;
        } else if (fParams.SamplesPerPixel == 1) {
            ChoosePaletteOrGrey(background);
        } else if (fWork->PixelFormat() == qm48RGB) {
            fLayout.ColorType = PNG_COLOR_TYPE_RGB;
            fLayout.Depth = 16;
            fLayout.Background.red = static_cast<png_uint_16>(background.r * 257);
            fLayout.Background.green = static_cast<png_uint_16>(background.g * 257);
            fLayout.Background.blue = static_cast<png_uint_16>(background.b * 257);
            fRowKind = TRowKind::RGB48;
        } else {
            fLayout.ColorType = fMasked ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
            fLayout.Depth = 8;
            fLayout.Background.red = background.r;
            fLayout.Background.green = background.g;
            fLayout.Background.blue = background.b;
            fRowKind = fMasked ? TRowKind::RGBA : TRowKind::AsStored;
        }
        ChooseProfile();
    }

    /// The image's profile when it describes the colours as written: a grey profile for grey
    /// rows, an RGB one for colour and palette rows (PNG allows no other pairing).
    void ChooseProfile() {
        const std::vector<std::uint8_t>& profile = fParams.InputICCProfile.Raw();
        // An ICC header is 128 bytes, followed by a 4-byte tag count; the colour space signature
        // sits at bytes 16 to 19.
        if (profile.size() < 132) {
            return;
        }
        const std::string space(profile.begin() + 16, profile.begin() + 20);
        // The palette colour type carries the colour bit, so palettes get RGB profiles.
        const bool grey = (fLayout.ColorType & PNG_COLOR_MASK_COLOR) == 0;
        if (space == (grey ? "GRAY" : "RGB ")) {
            fLayout.Profile = profile;
        }
    }

    void ChoosePaletteOrGrey(TRGB background) {
        const int bits = fParams.BitsPerSample;
        if (fMasked) {
            // Entry 0 is the background, fully transparent; the image's colours follow.
            const int colours = std::min(1 << std::min(bits, 8), 255);
            // For 8 or 16 bits, colours is 255, giving a 256-entry palette that 8-bit indices
            // cover.
            std::vector<TRGB> palette(static_cast<std::size_t>(colours) + 1);
            palette[0] = background;
            // The quantiser is given the entries after 0, so its indices are one below the written
            // ones; MakeRow adds the 1.
            fQuantizer =
                std::make_unique<TQmQuantizer>(*fWork, colours, std::span(palette).subspan(1));
            SetPalette(palette);
            fLayout.ColorType = PNG_COLOR_TYPE_PALETTE;
            fLayout.Depth = 8;
            // Only entry 0 gets an alpha, and it is 0; entries past the tRNS list stay opaque.
            fLayout.Trans = {0};
            fLayout.Background.index = 0;
            fRowKind = TRowKind::MaskedIndexed;
            return;
        }
        const int depth = std::min(bits, 16);
        std::vector<TRGB> palette(static_cast<std::size_t>(1) << std::min(depth, 8));
        fQuantizer = std::make_unique<TQmQuantizer>(
            *fWork, static_cast<std::int32_t>(palette.size()), palette);
        if (fQuantizer->GrayScale()) {
            fLayout.ColorType = PNG_COLOR_TYPE_GRAY;
            fLayout.Depth = depth;
            fLayout.Background.gray = 0;
            fRowKind = TRowKind::Grey;
            return;
        }
        SetPalette(palette);
        fLayout.ColorType = PNG_COLOR_TYPE_PALETTE;
        fLayout.Depth = std::min(depth, 8);
        fLayout.Background.index = static_cast<png_byte>(fQuantizer->RGBIndex(background));
        // qm8p bytes go out as stored and are used directly as indices into the palette set here;
        // other formats are mapped through the quantiser pixel by pixel.
        fRowKind = fWork->PixelFormat() == qm8p ? TRowKind::AsStored : TRowKind::Indexed;
    }

    void SetPalette(const std::vector<TRGB>& palette) {
        for (const TRGB& entry : palette) {
            fLayout.Palette.push_back(png_color{entry.r, entry.g, entry.b});
        }
    }

    TOutcome WriteRows(int passes) {
        const auto width = static_cast<std::size_t>(fWork->Width());
        const std::int32_t height = fWork->Height();
        // For a width of 100, RGB48 needs 600 bytes, RGBA 400, 16-bit grey 200 and every other
        // kind 100. AsStored rows go straight from the working image and need no buffer.
        const std::size_t rowBytes = fRowKind == TRowKind::RGB48  ? width * 6
                                     : fRowKind == TRowKind::RGBA ? width * 4
                                     : fLayout.Depth == 16        ? width * 2
                                                                  : width;
        std::vector<std::uint8_t> buffer(fRowKind == TRowKind::AsStored ? 0 : rowBytes);
        // Progress counts every row of every pass, so a 50-row Adam7 image reports up to 350 rows.
        TRowProgress rowProgress(fProgress, height * passes);
        std::int64_t done = 0;
        for (int pass = 0; pass < passes; ++pass) {
            for (std::int32_t y = 0; y < height; ++y, ++done) {
                // Checked before each row, so an abort or a failed stream write stops the loop
                // without a library error.
                if (fProgress.IsAborting() || fEncoder.ShortWrite()) {
                    return TOutcome::Aborted;
                }
                const std::uint8_t* row = fWork->RowPointer(y);
                if (fRowKind != TRowKind::AsStored) {
                    MakeRow(y, buffer.data());
                    row = buffer.data();
                }
                if (!fEncoder.WriteRow(row)) {
                    return TOutcome::LibraryError;
                }
                rowProgress.Report(done + 1);
            }
        }
        return TOutcome::Written;
    }

    void MakeRow(std::int32_t y, std::uint8_t* out) const {
        const std::uint8_t* row = fWork->RowPointer(y);
        const std::uint8_t* alpha =
            fAlpha != nullptr && y < fAlpha->Height() ? fAlpha->RowPointer(y) : nullptr;
        const std::int32_t width = fWork->Width();
        const auto* rgb = reinterpret_cast<const TRGB*>(row);
        const auto opaque = [&](std::int32_t x) {
            return alpha == nullptr || x >= fAlpha->Width() || alpha[x] == 255;
        };
        switch (fRowKind) {
            case TRowKind::RGB48:
                MakeRGB48Row(row, out);
                break;
            case TRowKind::Indexed:
                for (std::int32_t x = 0; x < width; ++x) {
                    out[x] = static_cast<std::uint8_t>(fQuantizer->RGBIndex(rgb[x]));
                }
                break;
            case TRowKind::MaskedIndexed:
                // Any alpha below 255 gives index 0, which is fully transparent; partial alpha is
                // not kept in palette output.
                for (std::int32_t x = 0; x < width; ++x) {
                    out[x] =
                        opaque(x) ? static_cast<std::uint8_t>(fQuantizer->RGBIndex(rgb[x]) + 1) : 0;
                }
                break;
            case TRowKind::Grey:
                MakeGreyRow(row, out);
                break;
            case TRowKind::RGBA:
                for (std::int32_t x = 0; x < width; ++x) {
                    std::memcpy(out + 4 * x, row + 3 * x, 3);
                    // Opaque pixels, including those with no alpha value, get 255.
                    out[4 * x + 3] = opaque(x) ? 255 : alpha[x];
                }
                break;
            case TRowKind::AsStored:
                break;
        }
    }

    /// Grey levels at the output depth: below 8 bits one level a byte (libpng packs them),
    /// 16 bits big-endian.
    /// qm48RGB's little-endian red, green, blue words as PNG's big-endian samples, in the blue,
    /// green, red order that the writer's BGR transformation turns back.
    void MakeRGB48Row(const std::uint8_t* row, std::uint8_t* out) const {
        const auto width = static_cast<std::size_t>(fWork->Width());
        for (std::size_t x = 0; x < width; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint8_t* word = row + (x * 3 + c) * 2;
                // Channel c lands in slot 2 - c, which reverses the order. For example,
                // little-endian 0x1234, stored as 0x34 then 0x12, is written as 0x12 then 0x34.
                std::uint8_t* sample = out + (x * 3 + 2 - c) * 2;
                sample[0] = word[1];
                sample[1] = word[0];
            }
        }
    }

    void MakeGreyRow(const std::uint8_t* row, std::uint8_t* out) const {
        const std::int32_t width = fWork->Width();
        const int depth = fLayout.Depth;
        const auto& palette = fWork->PaletteBuffer();
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint16_t level = 0;
            switch (fWork->PixelFormat()) {
                case qm8g:
                    // Multiplying by 257 repeats the byte: 0x80 becomes 0x8080.
                    level = static_cast<std::uint16_t>(row[x] * 257);
                    break;
                case qm16g:
                    level = static_cast<std::uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
                    break;
                case qm8p:
                    level = static_cast<std::uint16_t>(
                        (row[x] < palette.size() ? palette[row[x]].r : 0) * 257);
                    break;
                default:
                    level = static_cast<std::uint16_t>(row[3 * x + 2] * 257);
                    break;
            }
            if (depth == 16) {
                out[2 * x] = static_cast<std::uint8_t>(level >> 8);
                out[2 * x + 1] = static_cast<std::uint8_t>(level);
            } else {
                // Keeps the top depth bits of the level; at depth 8, 0x8080 gives 0x80.
                out[x] = static_cast<std::uint8_t>((level >> 8) >> (8 - depth));
            }
        }
    }

    const TQmBitmap& fBitmap;
    TQmIOParams& fParams;
    const TProgressRec& fProgress;
    TPngEncoder fEncoder;
    // Borrowed from the caller's bitmap and possibly null; fMasked is true only when it holds a
    // value below 255.
    const TQmBitmap* fAlpha = nullptr;
    bool fMasked = false;
    std::unique_ptr<TQmBitmap> fCopy;
    // Points at fCopy when a conversion was needed, otherwise at the caller's bitmap.
    const TQmBitmap* fWork = nullptr;
    // Set only for palette and grey layouts; rows use it only for the Indexed and MaskedIndexed
    // kinds.
    std::unique_ptr<TQmQuantizer> fQuantizer;
    TPngLayout fLayout;
    TRowKind fRowKind = TRowKind::AsStored;
};

}  // namespace

// The writer is scoped so that its libpng structures and any copy are released before an exception
// is thrown. A library error aborts the progress and throws, while an abort or a short write only
// marks the progress aborted.
void WritePNGStream(TQmStream& stream, const TQmBitmap& bitmap, TQmIOParams& params,
                    const TProgressRec& progress) {
    TPngWriter::TOutcome outcome;
    {
        TPngWriter writer(stream, bitmap, params, progress);
        outcome = writer.Run();
    }
    if (outcome == TPngWriter::TOutcome::LibraryError) {
        progress.Abort();
        throw EQmError("ErrorPngCreate", "Error on creating PNG", {});
    }
    if (outcome == TPngWriter::TOutcome::Aborted) {
        progress.Abort();
    }
}

}  // namespace quillmere
