#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "image/color.h"
#include "io/byte_reader.h"

namespace quillmere::metafile {

/// Owns one cairo surface reference.
struct TQmSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using TQmSurfacePtr = std::unique_ptr<cairo_surface_t, TQmSurfaceDeleter>;

/// A decoded device-independent bitmap: premultiplied 32-bit pixels, top row first, in the layout
/// of cairo's ARGB32 images. Pixels the bitmap leaves undefined (skipped by run-length coding)
/// are transparent.
class TQmDib {
  public:
    TQmDib(std::int32_t width, std::int32_t height);
    TQmDib(const TQmDib&) = delete;
    TQmDib& operator=(const TQmDib&) = delete;

    std::int32_t Width() const { return fWidth; }
    std::int32_t Height() const { return fHeight; }
    std::uint32_t* Row(std::int32_t y) {
        return fPixels.data() + static_cast<std::size_t>(y) * fWidth;
    }
    /// A 1-bit bitmap whose bits are known (see SetIndexBits).
    bool IsMonochrome() const { return !fIndexBits.empty(); }
    /// Turns every pixel into its complement (for raster operations that invert the source).
    void Invert();
    /// Makes every pixel of the colour `key` transparent, for blits that let what lies beneath
    /// show through that colour.
    void MakeTransparent(TColor key);
    /// Records the palette index of each pixel of a 1-bit bitmap, for Recoloured.
    void SetIndexBits(std::vector<std::uint8_t> bits) { fIndexBits = std::move(bits); }
    /// For a 1-bit bitmap: a copy whose 0 bits take `zero` and 1 bits `one`; null otherwise.
    std::shared_ptr<TQmDib> Recoloured(TColor zero, TColor one) const;
    /// Whether the rows were stored top row first (source rectangles of bottom-up bitmaps are
    /// counted from the bottom).
    bool TopDown() const { return fTopDown; }
    void SetTopDown(bool topDown) { fTopDown = topDown; }

    /// A cairo surface over the pixels, valid while this object lives; null if cairo refused.
    cairo_surface_t* Surface();

  private:
    std::int32_t fWidth;
    std::int32_t fHeight;
    std::vector<std::uint32_t> fPixels;
    bool fTopDown = false;
    std::vector<std::uint8_t> fIndexBits;
    TQmSurfacePtr fSurface;
};

/// How the colour table of a bitmap is to be read (the usage field of bitmap records).
enum TQmDibUsage : std::uint32_t { qmduRgbColors = 0, qmduPaletteIndices = 1 };

/// Decodes a bitmap from its info block (header, masks, colour table) and its pixel bits. Null
/// when the header is not understood, the sizes are absurd, or the data is too short. With
/// `keepAlpha`, 32-bit pixels keep their fourth byte as (premultiplied) alpha; otherwise every
/// defined pixel is opaque. `palette` resolves colour tables of palette indices.
std::shared_ptr<TQmDib> DecodeDib(TQmByteReader info, TQmByteReader bits, std::uint32_t usage,
                                  bool keepAlpha, const std::vector<TColor>* palette);
/// As DecodeDib for a packed bitmap: the info block immediately followed by the bits.
std::shared_ptr<TQmDib> DecodePackedDib(TQmByteReader packed, std::uint32_t usage,
                                        const std::vector<TColor>* palette);

/// Decodes a device-dependent bitmap of a Windows metafile record (one plane of 1, 24 or 32 bits a
/// pixel, top row first). Monochrome ones keep their bits for Recoloured.
std::shared_ptr<TQmDib> DecodeBitmap16(TQmByteReader bitmap);

/// Largest bitmap a record may hold, in pixels; cairo also limits either side to 32767.
inline constexpr std::int64_t MaxDibPixels = std::int64_t{1} << 25;
inline constexpr std::int32_t MaxDibSide = 32767;

}  // namespace quillmere::metafile
