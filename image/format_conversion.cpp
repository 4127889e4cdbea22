// Pixel format changes of TQmBitmap: the assignment of PixelFormat, the pixel rules of every pair
// of formats, and the automatic choice of an accepted format.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "image/bitmap.h"
#include "image/color_models.h"
#include "image/one_bit_reduction.h"
#include "image/quantizer.h"

namespace quillmere {

// Every 16-bit and float pixel access below goes through reinterpret_cast on row bytes, so the
// conversions only hold where the native byte order matches the stored one.
static_assert(std::endian::native == std::endian::little,
              "16-bit and float samples are stored little-endian and read natively");

namespace {

// Channels in red, green, blue order, while High48 builds TRGB values blue first, so converting
// between the two layouts reorders the members.
struct T48RGB {
    std::uint16_t r, g, b;
};
// Blue, green, red, then a fourth byte that every conversion in this file sets to 255.
struct T32RGB {
    std::uint8_t b, g, r, x;
};
// Rows are read through reinterpret_cast as arrays of these structs, so any padding would shift
// every pixel after the first.
static_assert(sizeof(T48RGB) == 6 && sizeof(T32RGB) == 4);

// One integer key per (source, target) pair so that ConvertDirectly can dispatch with a single
// switch; keys stay distinct as long as every format ordinal is below 16.
constexpr int Pair(TQmPixelFormat from, TQmPixelFormat to) {
    return from * 16 + to;
}

/// Applies `convert` to every pixel, row by row. In and Out are the pixel types of the formats.
template <typename In, typename Out, typename Convert>
void MapPixels(const TQmBitmap& source, TQmBitmap& target, Convert convert) {
    // std::transform writes exactly width pixels per row, so any bytes past them in the row are
    // left untouched.
    const auto width = static_cast<std::size_t>(source.Width());
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        const auto* in = reinterpret_cast<const In*>(source.RowPointer(y));
        auto* out = reinterpret_cast<Out*>(target.RowPointer(y));
        std::transform(in, in + width, out, convert);
    }
}

/// Expands a 1-bit image: set bits become `white`, clear ones `black`.
template <typename Out>
void MapBits(const TQmBitmap& source, TQmBitmap& target, Out black, Out white) {
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        const std::uint8_t* in = source.RowPointer(y);
        auto* out = reinterpret_cast<Out*>(target.RowPointer(y));
        for (std::int32_t x = 0; x < source.Width(); ++x) {
            // Pixel x sits in byte x >> 3, most significant bit first: x = 10 reads byte 1 with
            // mask 0x80 >> 2 = 0x20.
            out[x] = (in[x >> 3] & (0x80u >> (x & 7))) != 0 ? white : black;
        }
    }
}

// Always returns 256 entries, with any missing ones value-initialised, so indexing by any byte
// value stays in range even when the source palette is shorter.
std::vector<TRGB> FullPalette(const TQmBitmap& source) {
    std::vector<TRGB> palette(256);
    std::copy_n(source.PaletteBuffer().begin(),
                std::min<std::size_t>(256, source.PaletteBuffer().size()), palette.begin());
    return palette;
}

// Identity grey palette: index i is the grey (i, i, i), so an 8-bit grey level can be stored
// unchanged as a palette index.
void SetGreyPalette(TQmBitmap& target) {
    std::vector<TRGB>& palette = target.PaletteBuffer();
    palette.resize(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        palette[static_cast<std::size_t>(i)] = TRGB{v, v, v};
    }
}

// The weights sum to 257000, so after dividing by 1000 each channel unit counts 257 and white 255
// becomes exactly 65535; the ratios 0.212, 0.713 and 0.075 are the same ones the qm48RGB to qm16g
// rule uses.
std::uint16_t Grey16Of(TRGB c) {
    return static_cast<std::uint16_t>((c.r * 54484 + c.g * 183241 + c.b * 19275) / 1000);
}

// The weights sum to 1, so black gives 0.0 and white gives 1.0.
float GreyFloatOf(TRGB c) {
    return static_cast<float>((0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0);
}

// Multiplying by 257 repeats the byte in both halves of the 16-bit sample: 0xAB becomes 0xABAB,
// 255 becomes 65535, and High48 undoes it exactly.
T48RGB Expand48(TRGB c) {
    return T48RGB{static_cast<std::uint16_t>(c.r * 257), static_cast<std::uint16_t>(c.g * 257),
                  static_cast<std::uint16_t>(c.b * 257)};
}

// Keeps only the high byte of each channel, truncating: 0x80FF becomes 0x80.
TRGB High48(T48RGB c) {
    return TRGB{static_cast<std::uint8_t>(c.b >> 8), static_cast<std::uint8_t>(c.g >> 8),
                static_cast<std::uint8_t>(c.r >> 8)};
}

// A float sample that is not a number (a broken file can hold one) reads as black: converting
// it to an integer directly would be undefined.
std::uint8_t FloatLevel(float v, float scale) {
    // Clamping before the cast keeps the result inside the target type, infinities included; the
    // cast truncates, so 0.999 at scale 255 gives 254, not 255.
    return std::isnan(v) ? 0 : static_cast<std::uint8_t>(std::clamp(v * scale, 0.0f, scale));
}

std::uint16_t FloatLevel16(float v) {
    return std::isnan(v) ? 0 : static_cast<std::uint16_t>(std::clamp(v * 65535.0f, 0.0f, 65535.0f));
}

TRGB Grey(std::uint8_t v) {
    return TRGB{v, v, v};
}
T32RGB Grey32(std::uint8_t v) {
    return T32RGB{v, v, v, 255};
}

/// Grey levels mapped into the display range [BlackValue, WhiteValue] of the target.
template <typename In>
void StretchGreyToRGB(const TQmBitmap& source, TQmBitmap& target) {
    // The target's display range [BlackValue, WhiteValue] is spread over 0 to 255; the caller only
    // takes this path when the range is nonzero, so the division never sees zero.
    const double black = target.BlackValue();
    const double range = target.WhiteValue() - black;
    const double low = std::trunc(black);
    const double high = std::trunc(target.WhiteValue());
    MapPixels<In, TRGB>(source, target, [=](In v) {
        // Values are clamped between the truncated bounds first. With black 100 and white 200, 150
        // maps to trunc(127.5) = 127; with black 200 and white 100 the range is negative and the
        // ramp inverts, 200 giving 0 and 100 giving 255.
        const double clamped =
            std::clamp(static_cast<double>(v), std::min(low, high), std::max(low, high));
        return Grey(static_cast<std::uint8_t>(
            std::clamp(std::trunc((clamped - low) / range * 255.0), 0.0, 255.0)));
    });
    // Resetting both to 0 makes HasGreyDisplayRange false for the RGB result, so the range is not
    // applied a second time.
    target.SetBlackValue(0);
    target.SetWhiteValue(0);
}

void RGBToCMYKImage(const TQmBitmap& source, TQmBitmap& target) {
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        RGBToCMYKRow(reinterpret_cast<const TRGB*>(source.RowPointer(y)),
                     reinterpret_cast<TCMYK*>(target.RowPointer(y)),
                     static_cast<std::size_t>(source.Width()));
    }
}

/// CMYK to 24 or 32-bit RGB through one row of RGB.
template <typename Out, typename FromRGB>
void CMYKToImage(const TQmBitmap& source, TQmBitmap& target, FromRGB fromRGB) {
    // One scratch row of RGB is reused for every row: CMYK goes to RGB first, then fromRGB lays it
    // out as Out.
    std::vector<TRGB> rgb(static_cast<std::size_t>(source.Width()));
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        CMYKToRGBRow(reinterpret_cast<const TCMYK*>(source.RowPointer(y)), rgb.data(), rgb.size());
        std::transform(rgb.begin(), rgb.end(), reinterpret_cast<Out*>(target.RowPointer(y)),
                       fromRGB);
    }
}

/// Colour quantisation into the target's palette of PaletteUsed entries.
void QuantizeIntoPalette(const TQmBitmap& source, TQmBitmap& target) {
    std::vector<TRGB>& palette = target.PaletteBuffer();
    // The palette is widened to 256 entries and the count clamped to 1 to 256, so a PaletteUsed of
    // 0 still gives the quantizer one entry and every returned index fits the byte cast.
    palette.resize(256);
    const auto used = static_cast<std::size_t>(std::clamp(target.PaletteUsed(), 1, 256));
    // The quantizer receives the first `used` palette entries as its span; each pixel then gets
    // the index RGBIndex returns for its colour.
    const TQmQuantizer quantizer(source, static_cast<std::int32_t>(used),
                                 std::span<TRGB>(palette).first(used));
    MapPixels<TRGB, std::uint8_t>(source, target, [&quantizer](TRGB c) {
        return static_cast<std::uint8_t>(quantizer.RGBIndex(c));
    });
}

bool HasGreyDisplayRange(const TQmBitmap& target) {
    return target.WhiteValue() - target.BlackValue() != 0;
}

/// Converts by the rule of the pair; false when the pair has no rule of its own.
bool ConvertDirectly(TQmBitmap& source, TQmBitmap& target) {
    // Only a qm8p source needs its palette, padded to 256 by FullPalette so every byte index is
    // valid; for other sources the vector stays empty and no case reads it.
    const std::vector<TRGB> palette =
        source.PixelFormat() == qm8p ? FullPalette(source) : std::vector<TRGB>();
    const auto paletteColour = [&palette](std::uint8_t i) { return palette[i]; };
    switch (Pair(source.PixelFormat(), target.PixelFormat())) {
        // --- from 1 bit
        case Pair(qm1g, qm8p):
            // Index 0 black, index 1 white and the other 254 entries default, so the clear and set
            // bits map to 0 and 1.
            target.PaletteBuffer().assign(256, TRGB{});
            target.PaletteBuffer()[1] = Grey(255);
            MapBits<std::uint8_t>(source, target, 0, 1);
            return true;
        case Pair(qm1g, qm8g):
            MapBits<std::uint8_t>(source, target, 0, 255);
            return true;
        case Pair(qm1g, qm16g):
            MapBits<std::uint16_t>(source, target, 0, 65535);
            return true;
        case Pair(qm1g, qm24RGB):
            MapBits<TRGB>(source, target, Grey(0), Grey(255));
            return true;
        case Pair(qm1g, qm32f):
            MapBits<float>(source, target, 0.0f, 1.0f);
            return true;
        case Pair(qm1g, qm48RGB):
            MapBits<T48RGB>(source, target, T48RGB{0, 0, 0}, T48RGB{65535, 65535, 65535});
            return true;
        case Pair(qm1g, qm32RGB):
            MapBits<T32RGB>(source, target, Grey32(0), Grey32(255));
            return true;
        // --- from palette
        case Pair(qm8p, qm8g):
            MapPixels<std::uint8_t, std::uint8_t>(
                source, target, [&](std::uint8_t i) { return Grey8Of(palette[i]); });
            return true;
        case Pair(qm8p, qm16g):
            MapPixels<std::uint8_t, std::uint16_t>(
                source, target, [&](std::uint8_t i) { return Grey16Of(palette[i]); });
            return true;
        case Pair(qm8p, qm24RGB):
            MapPixels<std::uint8_t, TRGB>(source, target, paletteColour);
            return true;
        case Pair(qm8p, qm32f):
            MapPixels<std::uint8_t, float>(source, target,
                                           [&](std::uint8_t i) { return GreyFloatOf(palette[i]); });
            return true;
        case Pair(qm8p, qm48RGB):
            MapPixels<std::uint8_t, T48RGB>(source, target,
                                            [&](std::uint8_t i) { return Expand48(palette[i]); });
            return true;
        case Pair(qm8p, qm32RGB):
            MapPixels<std::uint8_t, T32RGB>(source, target, [&](std::uint8_t i) {
                return T32RGB{palette[i].b, palette[i].g, palette[i].r, 255};
            });
            return true;
        // --- from 8-bit grey
        case Pair(qm8g, qm8p):
            // With the identity grey palette the grey levels are copied over as indexes unchanged.
            SetGreyPalette(target);
            MapPixels<std::uint8_t, std::uint8_t>(source, target, [](std::uint8_t v) { return v; });
            return true;
        case Pair(qm8g, qm16g):
            MapPixels<std::uint8_t, std::uint16_t>(
                source, target, [](std::uint8_t v) { return std::uint16_t(v * 257); });
            return true;
        case Pair(qm8g, qm24RGB):
            if (HasGreyDisplayRange(target)) {
                StretchGreyToRGB<std::uint8_t>(source, target);
            } else {
                MapPixels<std::uint8_t, TRGB>(source, target, Grey);
            }
            return true;
        case Pair(qm8g, qm32f):
            MapPixels<std::uint8_t, float>(source, target,
                                           [](std::uint8_t v) { return v / 255.0f; });
            return true;
        case Pair(qm8g, qm48RGB):
            MapPixels<std::uint8_t, T48RGB>(source, target,
                                            [](std::uint8_t v) { return Expand48(Grey(v)); });
            return true;
        case Pair(qm8g, qm32RGB):
            MapPixels<std::uint8_t, T32RGB>(source, target, Grey32);
            return true;
        // --- from 16-bit grey
        case Pair(qm16g, qm8p):
            SetGreyPalette(target);
            MapPixels<std::uint16_t, std::uint8_t>(
                source, target, [](std::uint16_t v) { return std::uint8_t(v >> 8); });
            return true;
        case Pair(qm16g, qm8g):
            MapPixels<std::uint16_t, std::uint8_t>(
                source, target, [](std::uint16_t v) { return std::uint8_t(v >> 8); });
            return true;
        case Pair(qm16g, qm24RGB):
            // As with 8-bit grey, a nonzero display range of the target selects the stretched
            // mapping instead of taking the high byte.
            if (HasGreyDisplayRange(target)) {
                StretchGreyToRGB<std::uint16_t>(source, target);
            } else {
                MapPixels<std::uint16_t, TRGB>(
                    source, target, [](std::uint16_t v) { return Grey(std::uint8_t(v >> 8)); });
            }
            return true;
        case Pair(qm16g, qm32f):
            MapPixels<std::uint16_t, float>(source, target,
                                            [](std::uint16_t v) { return float(v / 65535.0); });
            return true;
        case Pair(qm16g, qm48RGB):
            MapPixels<std::uint16_t, T48RGB>(source, target, [](std::uint16_t v) {
                return T48RGB{v, v, v};
            });
            return true;
        case Pair(qm16g, qm32RGB):
            MapPixels<std::uint16_t, T32RGB>(
                source, target, [](std::uint16_t v) { return Grey32(std::uint8_t(v >> 8)); });
            return true;
        // --- from 24-bit colour
        case Pair(qm24RGB, qm8p):
            // The number of colours comes from the target's PaletteUsed, see QuantizeIntoPalette.
            QuantizeIntoPalette(source, target);
            return true;
        case Pair(qm24RGB, qm8g):
            MapPixels<TRGB, std::uint8_t>(source, target, Grey8Of);
            return true;
        case Pair(qm24RGB, qm16g):
            MapPixels<TRGB, std::uint16_t>(source, target, Grey16Of);
            return true;
        case Pair(qm24RGB, qm32f):
            MapPixels<TRGB, float>(source, target, GreyFloatOf);
            return true;
        // qmCMYK and qmCIELab are reached only from qm24RGB; every other source falls to the
        // default case and is routed through qm24RGB by CopyAndConvertFormat.
        case Pair(qm24RGB, qmCMYK):
            RGBToCMYKImage(source, target);
            return true;
        case Pair(qm24RGB, qm48RGB):
            MapPixels<TRGB, T48RGB>(source, target, Expand48);
            return true;
        case Pair(qm24RGB, qmCIELab):
            MapPixels<TRGB, TCIELab>(source, target, RGB2CIELab);
            return true;
        case Pair(qm24RGB, qm32RGB):
            MapPixels<TRGB, T32RGB>(source, target, [](TRGB c) {
                return T32RGB{c.b, c.g, c.r, 255};
            });
            return true;
        // --- from float grey
        case Pair(qm32f, qm8p):
            SetGreyPalette(target);
            MapPixels<float, std::uint8_t>(source, target,
                                           [](float v) { return FloatLevel(v, 255.0f); });
            return true;
        case Pair(qm32f, qm8g):
            MapPixels<float, std::uint8_t>(source, target,
                                           [](float v) { return FloatLevel(v, 255.0f); });
            return true;
        case Pair(qm32f, qm16g):
            MapPixels<float, std::uint16_t>(source, target, FloatLevel16);
            return true;
        case Pair(qm32f, qm24RGB):
            MapPixels<float, TRGB>(source, target,
                                   [](float v) { return Grey(FloatLevel(v, 255.0f)); });
            return true;
        case Pair(qm32f, qm48RGB):
            MapPixels<float, T48RGB>(source, target, [](float v) {
                const std::uint16_t level = FloatLevel16(v);
                return T48RGB{level, level, level};
            });
            return true;
        case Pair(qm32f, qm32RGB):
            MapPixels<float, T32RGB>(source, target,
                                     [](float v) { return Grey32(FloatLevel(v, 255.0f)); });
            return true;
        // --- from CMYK
        case Pair(qmCMYK, qm24RGB):
            CMYKToImage<TRGB>(source, target, [](TRGB c) { return c; });
            return true;
        case Pair(qmCMYK, qm32RGB):
            CMYKToImage<T32RGB>(source, target, [](TRGB c) { return T32RGB{c.b, c.g, c.r, 255}; });
            return true;
        // --- from 48-bit colour
        case Pair(qm48RGB, qm8g):
            MapPixels<T48RGB, std::uint8_t>(source, target,
                                            [](T48RGB c) { return Grey8Of(High48(c)); });
            return true;
        case Pair(qm48RGB, qm16g):
            MapPixels<T48RGB, std::uint16_t>(source, target, [](T48RGB c) {
                // The weights sum to 1000, so a white 65535 stays 65535; the largest product,
                // 65535 * 713, fits in an int.
                return std::uint16_t((c.r * 212 + c.g * 713 + c.b * 75) / 1000);
            });
            return true;
        case Pair(qm48RGB, qm24RGB):
            MapPixels<T48RGB, TRGB>(source, target, High48);
            return true;
        case Pair(qm48RGB, qm32f):
            MapPixels<T48RGB, float>(source, target, [](T48RGB c) {
                return float((0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 256.0 / 255.0);
            });
            return true;
        case Pair(qm48RGB, qm32RGB):
            MapPixels<T48RGB, T32RGB>(source, target, [](T48RGB c) {
                const TRGB high = High48(c);
                return T32RGB{high.b, high.g, high.r, 255};
            });
            return true;
        // --- from L*a*b*
        case Pair(qmCIELab, qm24RGB):
            MapPixels<TCIELab, TRGB>(source, target, CIELab2RGB);
            return true;
        case Pair(qmCIELab, qm32RGB):
            MapPixels<TCIELab, T32RGB>(source, target, [](TCIELab lab) {
                const TRGB c = CIELab2RGB(lab);
                return T32RGB{c.b, c.g, c.r, 255};
            });
            return true;
        // --- from 32-bit colour
        case Pair(qm32RGB, qm24RGB):
            MapPixels<T32RGB, TRGB>(source, target, [](T32RGB c) { return TRGB{c.b, c.g, c.r}; });
            return true;
        // No rule for this pair: the caller converts the source to qm24RGB and tries again.
        default:
            return false;
    }
}

/// The 1-bit reductions work on these sources; the others reach 1 bit through qm24RGB.
bool ReducesDirectlyToOneBit(TQmPixelFormat source, TQmDitherMethod method) {
    // Each source listed here is handed to ReduceToOneBit as is; qm48RGB only with the ordered
    // method, every other pair first becomes qm24RGB.
    switch (source) {
        case qm8p:
        case qm8g:
        case qm16g:
        case qm24RGB:
        case qm32f:
            return true;
        case qm48RGB:
            return method == qmOrdered;
        default:
            return false;
    }
}

void CopySameFormat(const TQmBitmap& source, TQmBitmap& target) {
    // Copying the shorter of the two row lengths keeps each memcpy inside both rows, row padding
    // included.
    const auto bytes = static_cast<std::size_t>(std::min(source.RowLen(), target.RowLen()));
    for (std::int32_t y = 0; y < source.Height(); ++y) {
        std::memcpy(target.RowPointer(y), source.RowPointer(y), bytes);
    }
    source.CopyPaletteTo(target);
}

// Formats tried, in order, when an operation does not accept the current one.
const std::vector<TQmPixelFormat>& ConversionPreferences(TQmPixelFormat current) {
    // Indexed by format ordinal; entry 0 is empty, and an ordinal past the table also falls back
    // to entry 0, which leaves CheckFormat to its descending scan.
    static const std::vector<TQmPixelFormat> table[QmPixelFormatCount] = {
        {},
        {qm8g, qm16g, qm32f, qm24RGB},
        {qm24RGB, qmCMYK, qm48RGB, qmCIELab},
        {qm16g, qm32f, qm24RGB, qmCMYK, qm48RGB},
        {qm32f, qm8g, qm48RGB, qm24RGB, qmCMYK},
        {qmCMYK, qmCIELab, qm48RGB, qm8p, qm16g, qm8g},
        {qm16g, qm8g, qm24RGB, qm48RGB, qmCIELab},
        {qm24RGB, qm48RGB, qmCIELab, qm8g},
        {qm24RGB, qmCMYK, qmCIELab, qm16g},
        {qm24RGB, qmCMYK, qm48RGB, qm8g},
        {qm24RGB, qmCMYK, qm48RGB, qm8g},
    };
    return table[current < QmPixelFormatCount ? current : 0];
}

}  // namespace

void TQmBitmap::SetPixelFormat(TQmPixelFormat format) {
    // The same format is a no-op, and an image without pixels only changes its label.
    if (format == fPixelFormat) {
        return;
    }
    if (IsEmpty()) {
        fPixelFormat = format;
        return;
    }
    TQmBitmap old;
    // The origin is saved before SwitchTo and put back afterwards, so the converted image keeps
    // it.
    const TQmBitmapOrigin origin = fOrigin;
    SwitchTo(old);
    fOrigin = origin;
    // `old` is a local, so if CopyAndConvertFormat turns it into qm24RGB on the way, only that
    // copy changes.
    if (Allocate(old.Width(), old.Height(), format)) {
        CopyAndConvertFormat(old);
    } else {
        // No room for the converted pixels: keep the image as it was rather than lose it.
        old.SwitchTo(*this);
    }
}

void TQmBitmap::CopyAndConvertFormat(TQmBitmap& source) {
    // Does nothing, without calling Changed, when the sizes differ or this image has no pixels.
    if (source.Width() != fWidth || source.Height() != fHeight || IsEmpty()) {
        return;
    }
    if (source.PixelFormat() == fPixelFormat) {
        CopySameFormat(source, *this);
    } else if (fPixelFormat == qm1g) {
        // The source is changed in place: a source the 1-bit reduction does not take is turned
        // into qm24RGB first.
        if (source.PixelFormat() != qm1g &&
            !ReducesDirectlyToOneBit(source.PixelFormat(), fDefaultDitherMethod)) {
            source.SetPixelFormat(qm24RGB);
        }
        ReduceToOneBit(source, *this);
    } else if (!ConvertDirectly(source, *this)) {
        source.SetPixelFormat(qm24RGB);
        if (source.PixelFormat() == fPixelFormat) {
            CopySameFormat(source, *this);
        } else {
            ConvertDirectly(source, *this);
        }
    }
    // The alpha channel is carried over after the pixels, whichever path converted them.
    if (const TQmBitmap* alpha = source.AlphaChannelOpt()) {
        AlphaChannel().AssignEx(*alpha, false);
    }
    Changed();
}

bool TQmBitmap::CheckFormat(TQmPixelFormatSet allowedFormats, bool autoConvert) {
    // An empty set accepts any format; without autoConvert the call only answers.
    if (allowedFormats.IsEmpty() || allowedFormats.Contains(fPixelFormat)) {
        return true;
    }
    if (!autoConvert) {
        return false;
    }
    const auto convertTo = [this](TQmPixelFormat format) {
        SetPixelFormat(format);
        return fPixelFormat == format;
    };
    // The first format in the preference list that the set allows is taken, and the result of that
    // one conversion is returned without trying later ones.
    for (TQmPixelFormat format : ConversionPreferences(fPixelFormat)) {
        if (allowedFormats.Contains(format)) {
            return convertTo(format);
        }
    }
    // When no preference is allowed, the allowed format with the highest ordinal is chosen.
    for (int ordinal = QmPixelFormatCount - 1; ordinal >= 0; --ordinal) {
        const auto format = static_cast<TQmPixelFormat>(ordinal);
        if (allowedFormats.Contains(format)) {
            return convertTo(format);
        }
    }
    return false;
}

}  // namespace quillmere
