/*
 * Writes one bitmap, or a run of bitmaps, as a little-endian classic TIFF. For each page,
 * ChooseLayout settles the bits, samples, photometric interpretation and row kind, and builds a
 * working copy of the image plus a palette quantiser when one is needed. ChooseTagValues then maps
 * that layout to tag numbers, compression, predictor and alpha. WriteStrips serialises rows
 * through SerialiseRow and codes them into strips, or into one JPEG or Deflate strip, written
 * through the directory writer. WriteTags records the directory entries, and the directory's
 * offset is patched into the header's link or into the previous page's link.
 */
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "image/color_models.h"
#include "image/quantizer.h"
#include "io/bilevel.h"
#include "io/byte_order.h"
#include "io/codecs/ccitt_encoder.h"
#include "io/codecs/packbits.h"
#include "io/codecs/predictor.h"
#include "io/exif.h"
#include "io/jpeg/jpeg.h"
#include "io/tiff/tiff.h"
#include "io/tiff/tiff_cmyk_jpeg.h"
#include "io/tiff/tiff_ifd.h"

namespace quillmere {

namespace {

/// Source rows per strip are chosen to give strips of about this size.
constexpr std::int64_t StripBytes = 524288;

/// How each row reaches the file.
enum class TRowKind { Bilevel, Indexed, Grey16, RGB, RGB48, CMYK, CIELab };

/// The layout settled before anything is written: the writer context.
struct TTiffWriterContext {
    // Final bits per sample, or bits per index for palettes. ChooseLayout sets it, and
    // ChooseTagValues overwrites it with 8 for JPEG.
    std::int32_t Bits = 8;
    std::int32_t Samples = 3;
    TQmIOTIFFPhotometInterpret Photometric = qmTIFF_RGB;
    TQmIOTIFFCompression Compression = qmTIFF_UNCOMPRESSED;
    // Values written for tags 262, 259 and 317. Photometric 2 is RGB, compression 1 is none, and
    // predictor 1 is none while 2 is horizontal differencing.
    std::uint16_t PhotometricTag = 2;
    std::uint16_t CompressionTag = 1;
    std::uint16_t Predictor = 1;
    // Bit 0 set asks the T.4 coder for 2D coding; it is set only for G3 2D.
    std::uint32_t T4Options = 0;
    // When set, the bytes of the bilevel working image are complemented as they are serialised.
    bool InvertBilevel = false;
    // Adds one more sample per pixel holding the alpha byte, tagged as ExtraSamples 2,
    // unassociated alpha.
    bool WriteAlpha = false;
    TRowKind Kind = TRowKind::RGB;
    TQmBitmap Working;
    // The quantiser receives a span over only the first PaletteSize entries; the rest keep their
    // zero start.
    std::array<TRGB, 256> Palette{};
    std::int32_t PaletteSize = 0;
    // Present only for TRowKind::Indexed.
    std::unique_ptr<TQmQuantizer> Quantizer;
    // Set only when compression is LZW; a null coder turns the page back into uncompressed.
    TQmTIFFLZWCompFunc Lzw = nullptr;
};

// The fax compressions; ChooseTagValues honours them only for bilevel pages.
bool IsCCITT(TQmIOTIFFCompression c) {
    return c == qmTIFF_CCITT1D || c == qmTIFF_G3FAX1D || c == qmTIFF_G3FAX2D || c == qmTIFF_G4FAX;
}

bool IsGrey(TQmIOTIFFPhotometInterpret p) {
    return p == qmTIFF_WHITEISZERO || p == qmTIFF_BLACKISZERO;
}

// Returns false at the first byte that is not 255, so an alpha channel that is fully opaque is not
// written. A zero-height alpha also counts as opaque.
bool AlphaIsOpaque(const TQmBitmap& alpha) {
    for (std::int32_t y = 0; y < alpha.Height(); ++y) {
        const std::uint8_t* row = alpha.RowPointer(y);
        if (std::any_of(row, row + alpha.Width(), [](std::uint8_t a) { return a != 255; })) {
            return false;
        }
    }
    return true;
}

/// A copy of the image the quantiser and the row serialisers can read: qm24RGB, qm8p or grey.
void MakeWorkingImage(const TQmBitmap& bitmap, bool bilevel, TTiffWriterContext& context) {
    // SerialiseRow copies the rows of this image byte for byte as packed bits, so nothing else of
    // the working image is used on this route.
    if (bilevel) {
        MakeBilevelImage(bitmap, context.Working);
        return;
    }
    context.Working.AssignImage(bitmap);
    const TQmPixelFormat format = bitmap.PixelFormat();
    // These formats are kept as they are, because later steps read them directly. Every other
    // format becomes qm24RGB.
    if (format != qm24RGB && format != qm8p && format != qm8g && format != qm16g &&
        format != qm48RGB && format != qmCMYK) {
        context.Working.SetPixelFormat(qm24RGB);
    }
}

/// The part of the layout the image and the asked-for values settle before the rows are
/// looked at: bits, samples, photometric interpretation and compression.
struct TSampleLayout {
    std::int32_t Bits = 0;
    std::int32_t Samples = 0;
    TQmIOTIFFPhotometInterpret Photometric = qmTIFF_RGB;
    TQmIOTIFFCompression Compression = qmTIFF_UNCOMPRESSED;

    // JPEG settling forces 8 bits, so a JPEG request never comes out bilevel.
    [[nodiscard]] bool IsBilevel() const {
        return Bits == 1 && Samples == 1 && IsGrey(Photometric);
    }
};

TSampleLayout AskedLayout(const TQmIOParams& params) {
    return {params.BitsPerSample, params.SamplesPerPixel, params.TIFF_PhotometInterpret,
            params.TIFF_Compression};
}

/// Steps 1 to 4 of the layout: what the image's pixel format allows of the asked-for layout.
TSampleLayout SettleSamples(const TQmBitmap& bitmap, TSampleLayout layout) {
    std::int32_t& b = layout.Bits;
    std::int32_t& s = layout.Samples;
    TQmIOTIFFPhotometInterpret& p = layout.Photometric;
    const TQmPixelFormat format = bitmap.PixelFormat();
    // JPEG allows only 8-bit samples, with 1 or 3 of them. For example, 4 asked samples become 3.
    if (layout.Compression == qmTIFF_JPEG) {
        b = 8;
        s = s == 1 || s == 3 ? s : 3;
    }
    // A single 1-bit sample from qm1g or qm24RGB becomes BlackIsZero, which makes IsBilevel true.
    // A WhiteIsZero request from other formats stays as asked.
    if ((format == qm1g || format == qm24RGB) && s == 1 && b == 1) {
        p = qmTIFF_BLACKISZERO;
    }
    // For example, qm24RGB without alpha, asked for 1 sample of 8 bits, becomes a one-sample
    // palette. With alpha it becomes four samples, uncompressed, and ChooseLayout later reduces
    // these to three plus an alpha sample.
    if (format == qm24RGB && s <= 2 && b == 8) {
        if (!bitmap.HasAlphaChannel()) {
            p = qmTIFF_RGBPALETTE;
            s = 1;
        } else {
            p = qmTIFF_RGB;
            s = 4;
            layout.Compression = qmTIFF_UNCOMPRESSED;
        }
    }
    return layout;
}

/// Steps 1 to 6 of the layout: bits, samples, photometric interpretation and compression.
void ChooseLayout(const TQmBitmap& bitmap, TQmIOParams& params, TTiffWriterContext& context) {
    std::int32_t& b = params.BitsPerSample;
    std::int32_t& s = params.SamplesPerPixel;
    TQmIOTIFFPhotometInterpret& p = params.TIFF_PhotometInterpret;
    TQmIOTIFFCompression& c = params.TIFF_Compression;
    const TSampleLayout settled = SettleSamples(bitmap, AskedLayout(params));
    b = settled.Bits;
    s = settled.Samples;
    p = settled.Photometric;
    c = settled.Compression;
    const TQmPixelFormat format = bitmap.PixelFormat();
    const bool bilevel = settled.IsBilevel();
    MakeWorkingImage(bitmap, bilevel, context);
    if (bilevel) {
        context.Kind = TRowKind::Bilevel;
    } else if (s == 1 && ((b >= 2 && b <= 8) || b == 16 || (b <= 1 && p == qmTIFF_RGBPALETTE))) {
        if (format == qm16g && b == 16) {
            // 16-bit grey keeps its levels instead of going through a 256-level ramp.
            p = qmTIFF_BLACKISZERO;
            context.Kind = TRowKind::Grey16;
        } else {
            // The working copy may still be qm16g, qm48RGB or qmCMYK here. The quantiser and
            // SerialiseRow's indexed branch read only qm24RGB, qm8p or qm8g.
            if (context.Working.PixelFormat() != qm24RGB && context.Working.PixelFormat() != qm8p &&
                context.Working.PixelFormat() != qm8g) {
                context.Working.SetPixelFormat(qm24RGB);
            }
            // The palette size is 2^b capped at 256. For example, b=4 gives 16 entries, and b=16
            // gives 256.
            b = std::max(b, 1);
            context.PaletteSize = std::min(1 << std::min(b, 8), 256);
            context.Quantizer = std::make_unique<TQmQuantizer>(
                context.Working, context.PaletteSize,
                std::span<TRGB>(context.Palette.data(),
                                static_cast<std::size_t>(context.PaletteSize)));
            context.Kind = TRowKind::Indexed;
            // A grey result keeps BlackIsZero. A colour result becomes a palette, with 16 bits
            // reduced to 8 and compression limited to LZW, PackBits or ZIP.
            if (context.Quantizer->GrayScale()) {
                p = qmTIFF_BLACKISZERO;
            } else {
                p = qmTIFF_RGBPALETTE;
                b = b == 16 ? 8 : b;
                if (c != qmTIFF_LZW && c != qmTIFF_PACKBITS && c != qmTIFF_ZIP) {
                    c = qmTIFF_UNCOMPRESSED;
                }
            }
            // Bits are capped at 8 for both outcomes, so WriteColorMap's 2^Bits entries never
            // exceed the 256-entry palette.
            b = std::min(b, 8);
        }
    } else if ((s == 1 || s == 4) && context.Working.PixelFormat() == qm24RGB) {
        s = 3;
        b = 24;
        p = qmTIFF_BLACKISZERO;
    }
    // Only colour rows reach these rules; indexed, bilevel and 16-bit grey layouts are already
    // final.
    if (context.Kind != TRowKind::Indexed && context.Kind != TRowKind::Bilevel &&
        context.Kind != TRowKind::Grey16) {
        if (p == qmTIFF_RGBPALETTE && s > 1) {
            p = qmTIFF_RGB;
        }
        // A qm48RGB source is always written as three 16-bit RGB samples, whatever was asked.
        if (format == qm48RGB) {
            s = 3;
            b = 16;
            p = qmTIFF_RGB;
        }
        // With more than 8 bits on several samples, only 16-bit RGB from qm48RGB is kept; every
        // other case drops to 8 bits.
        if (b > 8 && s != 1) {
            s = 3;
            b = format == qm48RGB ? 16 : 8;
            p = qmTIFF_RGB;
        }
        if (IsGrey(p) && b == 8 && s == 3) {
            p = qmTIFF_RGB;
        }
        // YCbCr survives only as the photometric of JPEG data.
        if (p == qmTIFF_YCBCR && c != qmTIFF_JPEG) {
            p = qmTIFF_RGB;
        }
        if (p == qmTIFF_RGB && s > 3) {
            s = 3;
        }
        // A qmCMYK source is always written as four 8-bit CMYK samples.
        if (format == qmCMYK) {
            s = 4;
            b = 8;
            p = qmTIFF_CMYK;
        }
        if (IsGrey(p) || p == qmTIFF_RGBPALETTE || p == qmTIFF_TRANSPMASK) {
            p = qmTIFF_RGB;  // a colour image that reached no grey or palette rule
        }
        // CIELab and CMYK keep their own kinds. A YCbCr JPEG page also lands on RGB rows, since
        // ChooseTagValues encodes the whole image anyway.
        context.Kind = p == qmTIFF_CMYK     ? TRowKind::CMYK
                       : p == qmTIFF_CIELAB ? TRowKind::CIELab
                       : b == 16            ? TRowKind::RGB48
                                            : TRowKind::RGB;
        // 16-bit rows are copied straight from the working image, so they are possible only when
        // it holds qm48RGB.
        if (context.Kind == TRowKind::RGB48 && context.Working.PixelFormat() != qm48RGB) {
            context.Kind = TRowKind::RGB;
            b = 8;
        }
        // SerialiseRow reads TRGB pixels for every colour kind except CMYK from a qmCMYK image.
        if (context.Kind != TRowKind::RGB48 && context.Working.PixelFormat() != qm24RGB &&
            !(context.Kind == TRowKind::CMYK && context.Working.PixelFormat() == qmCMYK)) {
            context.Working.SetPixelFormat(qm24RGB);
        }
        // Samples and bits are normalised last, so every colour kind ends as 3 or 4 samples of 8
        // bits, or 3 of 16.
        s = context.Kind == TRowKind::CMYK ? 4 : 3;
        b = context.Kind == TRowKind::RGB48 ? 16 : 8;
    }
    context.Bits = b;
    context.Samples = s;
    context.Photometric = p;
}

/// Step 1 items 7 to 9: the tag values for photometric interpretation, compression and
/// predictor.
void ChooseTagValues(const TQmBitmap& bitmap, TQmIOParams& params, TTiffWriterContext& context) {
    // This reads the compression that ChooseLayout already wrote back, so it must run after
    // ChooseLayout.
    const TQmIOTIFFCompression c = params.TIFF_Compression;
    switch (context.Photometric) {
        case qmTIFF_WHITEISZERO:
            // Only bilevel rows are inverted to honour WhiteIsZero. A multi-level grey page asked
            // for as WhiteIsZero is tagged BlackIsZero instead, because its rows are never
            // inverted.
            context.PhotometricTag = context.Kind == TRowKind::Bilevel ? 0 : 1;
            break;
        case qmTIFF_BLACKISZERO:
            context.PhotometricTag = 1;
            break;
        case qmTIFF_RGBPALETTE:
            context.PhotometricTag = 3;
            break;
        case qmTIFF_CMYK:
            context.PhotometricTag = 5;
            break;
        case qmTIFF_CIELAB:
            context.PhotometricTag = 8;
            break;
        default:
            context.PhotometricTag = 2;
            break;
    }
    context.InvertBilevel = context.Kind == TRowKind::Bilevel && context.PhotometricTag == 0;
    context.Compression = c;
    const bool bilevel = context.Kind == TRowKind::Bilevel;
    // A fax compression asked for on a page that is not bilevel falls through to the final branch
    // and is written uncompressed.
    if (IsCCITT(c) && bilevel) {
        // CCITT1D maps to 2, G4 to 4, and both G3 variants to 3, with the 2D bit set only for G3
        // 2D.
        context.CompressionTag = c == qmTIFF_CCITT1D ? 2 : c == qmTIFF_G4FAX ? 4 : 3;
        context.T4Options = c == qmTIFF_G3FAX2D ? 1 : 0;
        // The fax coders code black as 1: the file says white is zero.
        context.PhotometricTag = 0;
        context.InvertBilevel = true;
    } else if (c == qmTIFF_LZW) {
        // The caller's coder is preferred, then DefTIFF_LZWCompFunc. If both are null the page
        // stays uncompressed. The predictor proposed here may be dropped below.
        context.Lzw =
            params.TIFF_LZWCompFunc != nullptr ? params.TIFF_LZWCompFunc : DefTIFF_LZWCompFunc;
        context.CompressionTag = context.Lzw != nullptr ? 5 : 1;
        context.Predictor = context.Lzw != nullptr ? 2 : 1;
    } else if (c == qmTIFF_JPEG || c == qmTIFF_OLDJPEG) {
        // Both are written as JPEG data in the current layout (compression 7).
        context.Compression = qmTIFF_JPEG;
        context.CompressionTag = 7;
        // An unknown colour space is rewritten in params to RGB, so JPEGImage and the tags agree.
        switch (params.TIFF_JPEGColorSpace) {
            case qmJPEG_GRAYLEV:
                context.PhotometricTag = 1;
                break;
            case qmJPEG_YCbCr:
                context.PhotometricTag = 6;
                break;
            case qmJPEG_CMYK:
                context.PhotometricTag = 5;
                break;
            default:
                params.TIFF_JPEGColorSpace = qmJPEG_RGB;
                context.PhotometricTag = 2;
                break;
        }
        // The page describes the JPEG data's components, whatever the rows would have been:
        // readers check the samples per pixel against the data.
        context.Kind = TRowKind::RGB;
        // The data is always 8-bit. For example, grey JPEG data gives one sample, and
        // BitsPerSampleValues then yields {8}.
        context.Bits = 8;
        context.Samples = params.TIFF_JPEGColorSpace == qmJPEG_GRAYLEV ? 1
                          : params.TIFF_JPEGColorSpace == qmJPEG_CMYK  ? 4
                                                                       : 3;
    } else if (c == qmTIFF_PACKBITS) {
        context.CompressionTag = 32773;
    } else if (c == qmTIFF_ZIP || c == qmTIFF_DEFLATE) {
        context.CompressionTag = 32946;
    } else {
        context.CompressionTag = 1;
        context.Compression = qmTIFF_UNCOMPRESSED;
    }
    // This also catches LZW with no coder available.
    if (context.CompressionTag == 1) {
        context.Compression = qmTIFF_UNCOMPRESSED;
    }
    // Alpha is written only when some pixel is not opaque, for RGB or CMYK rows, and under no
    // compression, LZW or PackBits. JPEG, Deflate, fax, palettes, 16-bit and CIELab pages drop it.
    const bool alpha = bitmap.HasAlphaChannel() && !AlphaIsOpaque(*bitmap.AlphaChannelOpt());
    context.WriteAlpha = alpha &&
                         (context.Kind == TRowKind::RGB || context.Kind == TRowKind::CMYK) &&
                         (context.CompressionTag == 1 || context.CompressionTag == 5 ||
                          context.CompressionTag == 32773);
    // Differencing is kept only for 8-bit RGB without alpha, which matches the only call of
    // ApplyHorizontalPredictor in SerialiseRow.
    if (context.Predictor == 2 &&
        !(context.Bits == 8 && context.Kind == TRowKind::RGB && !context.WriteAlpha)) {
        context.Predictor = 1;
    }
}

// Returns the serialised row length rounded up to whole bytes. For example, bilevel width 10 gives
// 2; 4-bit indexes at width 5 give 3; 8-bit RGB with alpha at width 100 gives 400; 16-bit RGB
// gives 6 per pixel.
std::int64_t RowBytes(const TTiffWriterContext& context, std::int32_t width) {
    const std::int32_t samples = context.Samples + (context.WriteAlpha ? 1 : 0);
    const std::int32_t bits = context.Kind == TRowKind::Bilevel  ? 1
                              : context.Kind == TRowKind::Grey16 ? 16
                                                                 : context.Bits;
    const std::int32_t perPixel = context.Kind == TRowKind::Bilevel ||
                                          context.Kind == TRowKind::Indexed ||
                                          context.Kind == TRowKind::Grey16
                                      ? bits
                                      : bits * samples;
    return (std::int64_t{width} * perPixel + 7) / 8;
}

/// Row y of the file, as the layout says.
void SerialiseRow(const TQmBitmap& bitmap, const TTiffWriterContext& context, std::int32_t y,
                  std::vector<std::uint8_t>& row) {
    // Colour comes from the working copy, while alpha is read from the caller's bitmap at the same
    // row.
    const TQmBitmap& image = context.Working;
    const std::uint8_t* in = image.RowPointer(y);
    const std::int32_t width = image.Width();
    // The row must be cleared because packed indexes are OR-ed into it.
    std::fill(row.begin(), row.end(), 0);
    const std::uint8_t* alpha =
        context.WriteAlpha ? bitmap.AlphaChannelOpt()->RowPointer(y) : nullptr;
    switch (context.Kind) {
        case TRowKind::Bilevel:
            for (std::size_t i = 0; i < row.size(); ++i) {
                row[i] = context.InvertBilevel ? static_cast<std::uint8_t>(~in[i]) : in[i];
            }
            // Pad bits past the last pixel are cleared, after any inversion. For example, width 10
            // leaves 2 bits in the last byte, so the mask keeps its top two bits (0xC0).
            if (width % 8 != 0) {
                row.back() = static_cast<std::uint8_t>(row.back() & (0xFF << (8 - width % 8)));
            }
            return;
        case TRowKind::Indexed:
            for (std::int32_t x = 0; x < width; ++x) {
                std::int32_t index = 0;
                // Palette indexes below PaletteSize are used as file indexes unchanged. Larger
                // ones are looked up in the image palette and mapped through the quantiser.
                if (image.PixelFormat() == qm8p) {
                    index = in[x] < context.PaletteSize ? in[x] : 0;
                    if (in[x] >= context.PaletteSize) {
                        TRGB entry;
                        image.GetPaletteEntry(in[x], entry);
                        index = context.Quantizer->RGBIndex(entry);
                    }
                } else if (image.PixelFormat() == qm8g) {
                    index = context.Quantizer->RGBIndex(TRGB{in[x], in[x], in[x]});
                } else {
                    index = context.Quantizer->RGBIndex(reinterpret_cast<const TRGB*>(in)[x]);
                }
                // Depths below 8 are packed with the most significant bit first. For example, at 4
                // bits x=3 starts at bit 12, so it lands in byte 1 with shift 0, the low nibble.
                // At 2 bits x=1 lands in byte 0 with shift 4.
                if (context.Bits == 8) {
                    row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(index);
                } else {
                    const std::int64_t bit = std::int64_t{x} * context.Bits;
                    row[static_cast<std::size_t>(bit >> 3)] |=
                        static_cast<std::uint8_t>(index << (8 - context.Bits - (bit & 7)));
                }
            }
            return;
        case TRowKind::Grey16:
            // 16-bit samples are copied as they lie in the working image's rows, with no
            // per-sample conversion.
            std::copy_n(in, row.size(), row.begin());
            return;
        case TRowKind::RGB48:
            std::copy_n(in, row.size(), row.begin());
            return;
        case TRowKind::RGB:
        case TRowKind::CMYK:
        case TRowKind::CIELab: {
            // Each pixel takes one byte per sample, plus one for alpha. For example, RGB with
            // alpha puts pixel x at byte 4x.
            const std::size_t step =
                static_cast<std::size_t>(context.Samples + (alpha != nullptr ? 1 : 0));
            for (std::int32_t x = 0; x < width; ++x) {
                std::uint8_t* out = row.data() + static_cast<std::size_t>(x) * step;
                if (context.Kind == TRowKind::CMYK) {
                    const TCMYK cmyk = image.PixelFormat() == qmCMYK
                                           ? reinterpret_cast<const TCMYK*>(in)[x]
                                           : RGB2CMYK(reinterpret_cast<const TRGB*>(in)[x]);
                    // Our CMYK bytes are inverted; the file stores ink.
                    out[0] = static_cast<std::uint8_t>(255 - cmyk.c);
                    out[1] = static_cast<std::uint8_t>(255 - cmyk.m);
                    out[2] = static_cast<std::uint8_t>(255 - cmyk.y);
                    out[3] = static_cast<std::uint8_t>(255 - cmyk.k);
                } else if (context.Kind == TRowKind::CIELab) {
                    const TCIELab lab = RGB2CIELab(reinterpret_cast<const TRGB*>(in)[x]);
                    out[0] = lab.l;
                    out[1] = static_cast<std::uint8_t>(lab.a);
                    out[2] = static_cast<std::uint8_t>(lab.b);
                } else {
                    const TRGB& pixel = reinterpret_cast<const TRGB*>(in)[x];
                    out[0] = pixel.r;
                    out[1] = pixel.g;
                    out[2] = pixel.b;
                }
                if (alpha != nullptr) {
                    // The alpha byte follows the colour samples, at index 3 for RGB and 4 for
                    // CMYK.
                    out[context.Samples] = alpha[x];
                }
            }
            if (context.Predictor == 2) {
                // This must run after the whole row is filled, since each byte becomes a
                // difference from the same sample of the previous pixel.
                ApplyHorizontalPredictor(row, context.Samples, 8, false);
            }
            return;
        }
    }
}

/// Collects coded bytes and writes them out, remembering a short write.
void WriteAll(TQmStream& stream, std::span<const std::uint8_t> bytes,
              const TProgressRec& progress) {
    const auto count = static_cast<std::int64_t>(bytes.size());
    // A short write only raises the abort flag; later steps stop by checking progress.IsAborting.
    if (stream.Write(bytes.data(), count) != count) {
        progress.Abort();
    }
}

// Offsets and byte counts run in parallel, one pair per strip in file order, for tags 273 and 279.
// RowsPerStrip feeds tag 278.
struct TStrips {
    std::vector<std::int32_t> Offsets;
    std::vector<std::int32_t> Counts;
    std::uint32_t RowsPerStrip = 0;
};

/// Codes rows [first, first + rows) as one strip.
std::vector<std::uint8_t> CodeStrip(const TQmBitmap& bitmap, TTiffWriterContext& context,
                                    std::int32_t first, std::int32_t rows,
                                    TRowProgress& rowProgress) {
    // The row buffer, LZW state and fax coder are created per call. Each strip is therefore coded
    // and finished on its own, with no state carried into the next.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(RowBytes(context, bitmap.Width())));
    TQmByteSink sink;
    TQmTiffLzwEncoderState lzw;
    std::optional<TQmCcittEncoder> fax;
    // The fax coder's column count is the image width. Tag 3 takes its 2D choice from bit 0 of
    // T4Options.
    if (context.CompressionTag >= 2 && context.CompressionTag <= 4) {
        const std::int32_t columns = bitmap.Width();
        fax.emplace(context.CompressionTag == 2   ? CcittParamsModifiedHuffman(columns)
                    : context.CompressionTag == 3 ? CcittParamsT4(columns, context.T4Options & 1)
                                                  : CcittParamsT6(columns));
    }
    for (std::int32_t y = first; y < first + rows; ++y) {
        // Progress is reported with the absolute row number, so strips together count 0 to
        // height-1.
        rowProgress.Report(y);
        SerialiseRow(bitmap, context, y, row);
        switch (context.CompressionTag) {
            case 5:
                context.Lzw(row, sink, lzw);
                break;
            case 32773:
                PackBitsEncodeTiff(row, sink);
                break;
            case 2:
            case 3:
            case 4:
                fax->EncodeRow(row, sink);
                break;
            default:
                sink.Append(row);
                break;
        }
    }
    if (context.CompressionTag == 5) {
        // An empty row tells the LZW coder to flush what it holds into the sink.
        context.Lzw({}, sink, lzw);
    } else if (fax) {
        fax->Finish(sink);
    }
    return sink.Take();
}

// Serialises the whole image into one buffer and compresses it with a single zlib call as one
// strip. Effort 0 is fastest, 2 is best, and anything else is the default. compressBound sizes the
// buffer for the worst case, and compress2 shrinks size to the real length. On failure it returns
// an empty vector, which is recorded as a zero-length strip.
std::vector<std::uint8_t> DeflateImage(const TQmBitmap& bitmap, TTiffWriterContext& context,
                                       std::int32_t effort, TRowProgress& rowProgress) {
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(RowBytes(context, bitmap.Width())));
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        rowProgress.Report(y);
        SerialiseRow(bitmap, context, y, row);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    const int level = effort == 0   ? Z_BEST_SPEED
                      : effort == 2 ? Z_BEST_COMPRESSION
                                    : Z_DEFAULT_COMPRESSION;
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> coded(size);
    if (compress2(coded.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK) {
        return {};
    }
    coded.resize(size);
    return coded;
}

// Encodes a qm24RGB copy of the working image. CMYK goes through EncodeInkCMYKJPEG. Other colour
// spaces go through the JPEG stream writer with a private progress record whose abort flag is a
// local bool, so its failure is seen here and passed on to the caller's progress.
std::vector<std::uint8_t> JPEGImage(TTiffWriterContext& context, const TQmIOParams& params,
                                    const TProgressRec& progress) {
    TQmBitmap image;
    image.AssignImage(context.Working);
    if (image.PixelFormat() != qm24RGB) {
        image.SetPixelFormat(qm24RGB);
    }
    if (params.TIFF_JPEGColorSpace == qmJPEG_CMYK) {
        std::vector<std::uint8_t> coded = EncodeInkCMYKJPEG(image, params.TIFF_JPEGQuality);
        if (coded.empty()) {
            progress.Abort();
        }
        return coded;
    }
    TQmIOParams jpeg;
    jpeg.JPEG_Quality = params.TIFF_JPEGQuality;
    jpeg.JPEG_ColorSpace = params.TIFF_JPEGColorSpace;
    jpeg.JPEG_CromaSubsampling = qmJPEG_HIGH;
    TQmMemoryStream stream;
    bool failed = false;
    TProgressRec inner;
    inner.Aborting = &failed;
    WriteJPEGStream(stream, image, jpeg, inner);
    if (failed) {
        progress.Abort();
        return {};
    }
    return stream.Data();
}

TStrips WriteStrips(TQmTIFFIFDWriter& ifd, const TQmBitmap& bitmap, TTiffWriterContext& context,
                    const TQmIOParams& params, const TProgressRec& progress) {
    TStrips strips;
    const std::int32_t height = bitmap.Height();
    TRowProgress rowProgress(progress, height);
    auto record = [&](const std::vector<std::uint8_t>& coded) {
        const std::uint32_t offset = ifd.WriteData(coded);
        strips.Offsets.push_back(static_cast<std::int32_t>(offset));
        strips.Counts.push_back(static_cast<std::int32_t>(coded.size()));
    };
    // JPEG and Deflate always produce one strip covering every row.
    if (context.CompressionTag == 7 || context.CompressionTag == 32946) {
        strips.RowsPerStrip = static_cast<std::uint32_t>(height);
        record(context.CompressionTag == 7
                   ? JPEGImage(context, params, progress)
                   : DeflateImage(bitmap, context, params.TIFF_ZIPCompression, rowProgress));
        return strips;
    }
    const std::int64_t sourceRow = std::max<std::int64_t>(bitmap.RowLen(), 1);
    // The strip count comes from params or from the source size. For example, height 1000 with
    // RowLen 3000 gives 3,000,000/524288 = 5 strips of 200 rows. Capping the count at the height
    // keeps rows per strip at least 1.
    std::int64_t count = params.TIFF_StripCount > 0
                             ? params.TIFF_StripCount
                             : std::max<std::int64_t>(height * sourceRow / StripBytes, 1);
    count = std::min<std::int64_t>(count, height);
    // Rows per strip round down, so an extra short strip can follow. For example, height 1000 with
    // count 3 gives 333 rows, and strips of 333, 333, 333 and 1.
    const auto rowsPerStrip = static_cast<std::int32_t>(std::max<std::int64_t>(height / count, 1));
    strips.RowsPerStrip = static_cast<std::uint32_t>(rowsPerStrip);
    // Aborting is checked only between strips.
    for (std::int32_t first = 0; first < height && !progress.IsAborting(); first += rowsPerStrip) {
        record(
            CodeStrip(bitmap, context, first, std::min(rowsPerStrip, height - first), rowProgress));
    }
    return strips;
}

// Gives one entry per written sample, and its length also becomes SamplesPerPixel. For example,
// RGB with alpha gives {8,8,8,8}, and 4-bit indexes give {4}.
std::vector<std::int32_t> BitsPerSampleValues(const TTiffWriterContext& context) {
    switch (context.Kind) {
        case TRowKind::Bilevel:
            return {1};
        case TRowKind::Indexed:
            return {context.Bits};
        case TRowKind::Grey16:
            return {16};
        default: {
            std::vector<std::int32_t> values(
                static_cast<std::size_t>(context.Samples + (context.WriteAlpha ? 1 : 0)),
                context.Bits);
            return values;
        }
    }
}

// Tag 320 holds 3×2^Bits shorts: all reds, then greens, then blues. Each 8-bit value is scaled by
// 257, so 255 becomes 65535.
void WriteColorMap(TQmTIFFIFDWriter& ifd, const TTiffWriterContext& context) {
    const std::size_t n = std::size_t{1} << context.Bits;
    std::vector<std::int32_t> values(3 * n, 0);
    for (std::size_t i = 0; i < n && i < context.Palette.size(); ++i) {
        values[i] = context.Palette[i].r * 257;
        values[n + i] = context.Palette[i].g * 257;
        values[2 * n + i] = context.Palette[i].b * 257;
    }
    ifd.WriteMultiShort(320, values);
}

// Tags are added in no numeric order; WritePage sorts them afterwards with ReorderTags. When EXIF
// data is present, WriteExifDirectories is called in place of the description and resolution tags,
// where 296 value 2 means inches.
void WriteTags(TQmStream& stream, std::int64_t base, TQmTIFFIFDWriter& ifd, const TQmBitmap& bitmap,
               const TTiffWriterContext& context, const TStrips& strips,
               const TQmIOParams& params) {
    if (params.EXIF_HasEXIFData) {
        WriteExifDirectories(params, stream, base, ifd);
    } else {
        ifd.WriteString(270, params.TIFF_ImageDescription);
        ifd.WriteSingleRational(282, params.DpiX());
        ifd.WriteSingleRational(283, params.DpiY());
        ifd.WriteSingleShort(296, 2);
    }
    ifd.WriteSingleLong(256, static_cast<std::uint32_t>(bitmap.Width()));
    ifd.WriteSingleLong(257, static_cast<std::uint32_t>(bitmap.Height()));
    ifd.WriteMultiShort(258, BitsPerSampleValues(context));
    ifd.WriteSingleShort(259, context.CompressionTag);
    ifd.WriteSingleShort(262, context.PhotometricTag);
    ifd.WriteString(269, params.TIFF_DocumentName);
    // FillOrder 1, PlanarConfiguration 1 and CleanFaxData 0 are written only for fax pages.
    const bool fax = context.CompressionTag >= 2 && context.CompressionTag <= 4;
    if (fax) {
        ifd.WriteSingleShort(266, 1);
        ifd.WriteSingleShort(284, 1);
        ifd.WriteSingleShort(327, 0);
    }
    // Values are packed little-endian, to match the 'II' byte order of the header.
    const auto asLongs = [](const std::vector<std::int32_t>& values) {
        std::vector<std::uint8_t> bytes(values.size() * 4);
        for (std::size_t i = 0; i < values.size(); ++i) {
            PutLE32(bytes.data() + i * 4, static_cast<std::uint32_t>(values[i]));
        }
        return bytes;
    };
    ifd.AddTag(273, qmttLONG, static_cast<std::uint32_t>(strips.Offsets.size()),
               asLongs(strips.Offsets));
    ifd.WriteSingleLong(278, strips.RowsPerStrip);
    ifd.AddTag(279, qmttLONG, static_cast<std::uint32_t>(strips.Counts.size()),
               asLongs(strips.Counts));
    // SamplesPerPixel is derived from the BitsPerSample list, so the two tags always agree.
    const std::int32_t samples = static_cast<std::int32_t>(BitsPerSampleValues(context).size());
    ifd.WriteSingleShort(277, static_cast<std::uint32_t>(samples));
    if (context.WriteAlpha) {
        // Value 2 marks the extra sample as unassociated alpha.
        ifd.WriteSingleShort(338, 2);
    }
    if (context.Predictor == 2) {
        ifd.WriteSingleShort(317, 2);
    }
    ifd.WriteString(285, params.TIFF_PageName);
    // Positions are written only when non-zero.
    if (params.TIFF_XPos != 0) {
        ifd.WriteSingleRational(286, params.TIFF_XPos);
    }
    if (params.TIFF_YPos != 0) {
        ifd.WriteSingleRational(287, params.TIFF_YPos);
    }
    // T4Options (292) and T6Options (293) are written only for the two fax codings that use them.
    if (context.CompressionTag == 3 || context.CompressionTag == 4) {
        ifd.WriteSingleLong(292, context.CompressionTag == 3 ? context.T4Options : 0);
        ifd.WriteSingleLong(293, 0);
    }
    if (params.TIFF_NewSubfileType != 0) {
        ifd.WriteSingleLong(254, static_cast<std::uint32_t>(params.TIFF_NewSubfileType));
    }
    // Negative parts are written as 0. For example, page 2 with an unknown count gives {2, 0}.
    if (params.TIFF_PageNumber >= 0 || params.TIFF_PageCount >= 0) {
        const std::int32_t page[2] = {std::max(params.TIFF_PageNumber, 0),
                                      std::max(params.TIFF_PageCount, 0)};
        ifd.WriteMultiShort(297, page);
    }
    if (!params.IPTC_Info.IsEmpty()) {
        // LONG values: the records padded to whole 4-byte units.
        std::vector<std::uint8_t> iptc = params.IPTC_Info.Records;
        // For example, 10 bytes of records are padded to 12 and written as 3 LONGs.
        iptc.resize((iptc.size() + 3) / 4 * 4, 0);
        ifd.AddTag(33723, qmttLONG, static_cast<std::uint32_t>(iptc.size() / 4), iptc);
    }
    if (!params.XMP_Info.empty()) {
        ifd.WriteArrayOfByte(
            700,
            std::span(reinterpret_cast<const std::uint8_t*>(params.XMP_Info.data()),
                      params.XMP_Info.size()),
            qmttBYTE);
    }
    if (!params.InputICCProfile.IsEmpty()) {
        ifd.WriteArrayOfByte(34675, params.InputICCProfile.Raw());
    }
    if (!params.TIFF_PhotoshopImageResources.empty()) {
        ifd.WriteArrayOfByte(34377, params.TIFF_PhotoshopImageResources, qmttBYTE);
    }
    if (!params.TIFF_PhotoshopImageSourceData.empty()) {
        ifd.WriteArrayOfByte(37724, params.TIFF_PhotoshopImageSourceData);
    }
    // The colour map is written only for palette pages.
    if (context.PhotometricTag == 3) {
        WriteColorMap(ifd, context);
    }
    if (context.CompressionTag == 7 && context.PhotometricTag == 6) {
        // YCbCrSubSampling is written only when JPEG data is tagged YCbCr.
        const std::int32_t subsampling[2] = {2, 2};
        ifd.WriteMultiShort(530, subsampling);
    }
}

/// Where a written page's directory lies and where its link to the next page is, both as
/// stream positions.
struct TWrittenPage {
    std::uint32_t Directory = 0;
    // The next-page slot is taken as the last four bytes the directory wrote, which
    // WriteDirectory(0) leaves at zero.
    std::int64_t LinkPosition = 0;
};

/// Writes one page's strips and directory, linked to no page after it.
std::optional<TWrittenPage> WritePage(TQmStream& stream, std::int64_t base, const TQmBitmap& bitmap,
                                      TQmIOParams& params, const TProgressRec& progress) {
    // An empty bitmap aborts the write before anything of the page is written.
    if (bitmap.Width() < 1 || bitmap.Height() < 1) {
        progress.Abort();
        return std::nullopt;
    }
    TTiffWriterContext context;
    // The order matters. ChooseTagValues reads what ChooseLayout set, the strips must exist before
    // WriteTags records their offsets, and ReorderTags must follow the last AddTag.
    ChooseLayout(bitmap, params, context);
    ChooseTagValues(bitmap, params, context);
    TQmTIFFIFDWriter ifd(stream, base);
    const TStrips strips = WriteStrips(ifd, bitmap, context, params, progress);
    // An aborted page writes no directory, so the link that would point at it stays zero.
    if (progress.IsAborting()) {
        return std::nullopt;
    }
    WriteTags(stream, base, ifd, bitmap, context, strips, params);
    ifd.ReorderTags();
    TWrittenPage page;
    page.Directory = ifd.WriteDirectory(0);
    page.LinkPosition = stream.Position() - 4;
    return page;
}

/// Points the 4-byte offset at `position` (the header's or a directory's link) at `directory`.
void Link(TQmStream& stream, std::int64_t position, std::uint32_t directory,
          const TProgressRec& progress) {
    std::uint8_t bytes[4];
    PutLE32(bytes, directory);
    // The link is patched in place, then the stream returns to the end, so later data is appended
    // after everything written so far.
    const std::int64_t end = stream.Position();
    stream.Seek(position);
    WriteAll(stream, bytes, progress);
    stream.Seek(end);
}

/// The little-endian classic header, its link to the first page still empty; answers where
/// that link lies.
std::int64_t WriteHeader(TQmStream& stream, const TProgressRec& progress) {
    const std::int64_t base = stream.Position();
    // The file starts with 'II', then 42, then a first-directory offset of zero that Link fills in
    // later.
    const std::uint8_t header[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
    WriteAll(stream, header, progress);
    return base + 4;
}

}  // namespace

// Runs the same first layout steps as the writer without writing anything, so it reports the same
// bilevel decision that ChooseLayout would reach.
bool TIFFWritesBilevel(const TQmBitmap& bitmap, const TQmIOParams& params) {
    return SettleSamples(bitmap, AskedLayout(params)).IsBilevel();
}

void WriteTIFFStream(TQmStream& stream, const TQmBitmap& bitmap, TQmIOParams& params,
                     const TProgressRec& progress) {
    // If the page fails, the header keeps a zero link to its first directory.
    const std::int64_t base = stream.Position();
    const std::int64_t firstLink = WriteHeader(stream, progress);
    if (const std::optional<TWrittenPage> page =
            WritePage(stream, base, bitmap, params, progress)) {
        Link(stream, firstLink, page->Directory, progress);
    }
}

// Each page is written with its own Params, which the layout steps rewrite in place. Each
// directory is linked from the previous one, and the last keeps a zero link. A page without
// Params, or a failed page, aborts the whole write.
void WriteTIFFPages(TQmStream& stream, std::span<TQmBitmap* const> pages,
                    const TProgressRec& progress) {
    const std::int64_t base = stream.Position();
    std::int64_t link = WriteHeader(stream, progress);
    for (TQmBitmap* bitmap : pages) {
        if (bitmap->Params() == nullptr) {
            progress.Abort();
            return;
        }
        const std::optional<TWrittenPage> page =
            WritePage(stream, base, *bitmap, *bitmap->Params(), progress);
        if (!page || progress.IsAborting()) {
            progress.Abort();
            return;
        }
        Link(stream, link, page->Directory, progress);
        link = page->LinkPosition;
    }
}

}  // namespace quillmere
