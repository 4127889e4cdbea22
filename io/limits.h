#pragma once

// The size limits the readers check before they allocate anything, in one place: every format
// refuses the same absurd sizes, and every refusal names the limit it broke.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "io/load_failure.h"

namespace quillmere {

/// A limit and the name a refusal gives it.
struct TNamedLimit {
    const char* Name;
    std::int64_t Value;
};

namespace limits {

/// The most pixels one image may have: the pixel budget of the global settings (MaxImagePixels,
/// 2^28 unless the program sets another, as --max-pixels does).
std::int64_t MaxImagePixels();
/// Up to this many pixels (4096 x 4096, or the budget when it is smaller) a declared size is
/// believed whatever the file's length, so that a short or damaged file of an ordinary size still
/// shows what it holds.
std::int64_t AlwaysAllowedPixels();

// How many pixels one byte of a format's data can describe at most. Above AlwaysAllowedPixels a
// declared size needs data to match: a few kilobytes cannot ask for gigabytes.
/// BMP: run-length data paints blank areas cheaply (a delta of four bytes skips 255 x 255).
inline constexpr TNamedLimit BmpPixelsPerByte{"BmpPixelsPerByte", 1024};
/// JPEG: a flat block of 64 pixels codes in a few bits.
inline constexpr TNamedLimit JpegPixelsPerByte{"JpegPixelsPerByte", 8192};
/// PNG: Deflate packs about a thousand bytes into one, and a 1-bit row eight pixels into a byte.
inline constexpr TNamedLimit PngPixelsPerByte{"PngPixelsPerByte", 16384};
/// WebP and HEIF: the canvas of an animation or the grid of tiles is declared freely in a header
/// and allocated whole by the decoding library; lossless and flat areas pack as well as Deflate.
inline constexpr TNamedLimit WebPPixelsPerByte{"WebPPixelsPerByte", 16384};
inline constexpr TNamedLimit HeifPixelsPerByte{"HeifPixelsPerByte", 16384};
/// JPEG XL: modular coding of flat areas packs at least as well.
inline constexpr TNamedLimit JxlPixelsPerByte{"JxlPixelsPerByte", 16384};
/// PNG: the most memory libpng may take in one allocation (a chunk of text or a profile, read or
/// inflated, or a row). libpng allocates and clears a chunk's declared length before reading it,
/// and a length field may say 2 GiB in a file of a few hundred bytes.
inline constexpr std::size_t MaxPngAllocationBytes = std::size_t{64} << 20;

/// TIFF and its JPEG pages: what a page may decode beyond what its coded data can expand to,
/// so that small pages with short or missing data still read (the missing part black).
inline constexpr std::uint64_t DecodeSlackBytes = std::uint64_t{1} << 20;
/// How far JPEG and fax data expand at most: whole white rows and flat blocks code in a few bits.
inline constexpr std::uint64_t MaxJpegExpansion = 8000;
/// The largest side a JPEG frame header can state.
inline constexpr std::uint32_t MaxJpegFrameSide = 65535;
/// Scans of a progressive JPEG read at most: every scan passes over the whole image again, and
/// real files have about ten, so thousands of repeated scans only cost time.
inline constexpr TNamedLimit MaxJpegScans{"MaxJpegScans", 1000};
/// Pages of a TIFF file counted at most; a longer chain is damaged.
inline constexpr std::int32_t MaxTiffPages = 65535;

/// All images of a multi-image file (TIFF pages, GIF frames) are held at once while the batch
/// processes them; together they may have no more pixels than one image may (the pixel budget).
TNamedLimit MaxSequencePixels();

/// Photoshop documents: the sides of version 1 (PSD) and version 2 (PSB), and of one layer, which
/// may be larger than its document but not beyond what a large document can be.
inline constexpr TNamedLimit MaxPsdSide{"MaxPsdSide", 30000};
inline constexpr TNamedLimit MaxPsbSide{"MaxPsbSide", 300000};
inline constexpr TNamedLimit MaxPsdLayerSide{"MaxPsdLayerSide", 300000};

/// GIF: images this wide or high need at least this much data; real files that large are not
/// a few hundred bytes of LZW codes.
inline constexpr std::int32_t GifHugeSide = 65001;
inline constexpr std::int64_t GifHugeImageMinData = 2000;

}  // namespace limits

/// The texts of a size over the pixel budget, with the sides and the budget for "%1" to "%3":
/// of the image itself and of the parts that some formats hold.
inline constexpr TQmNamedText SizeOverPixelBudget{"LoadSizeOverPixelBudget",
                                                  "%1 x %2 pixels, more than MaxImagePixels (%3)"};
inline constexpr TQmNamedText ImageOverPixelBudget{
    "LoadImageOverPixelBudget", "an image of %1 x %2 pixels, more than MaxImagePixels (%3)"};
inline constexpr TQmNamedText CanvasOverPixelBudget{
    "LoadCanvasOverPixelBudget", "a canvas of %1 x %2 pixels, more than MaxImagePixels (%3)"};
inline constexpr TQmNamedText PageOverPixelBudget{
    "LoadPageOverPixelBudget", "a page of %1 x %2 pixels, more than MaxImagePixels (%3)"};

/// A size over the pixel budget ("30000 x 30000 pixels, more than MaxImagePixels (268435456)"),
/// nothing when it fits. `text` names the part of the file when it is not the image itself.
std::optional<TLoadFailure> OverPixelBudget(std::int64_t width, std::int64_t height,
                                            const TQmNamedText& text = SizeOverPixelBudget);

/// The rule for a size a header declares: at most MaxImagePixels, and beyond AlwaysAllowedPixels
/// no more than `dataBytes` of the format's data can describe. Nothing when the size fits;
/// otherwise the failure, naming the limit.
std::optional<TLoadFailure> DeclaredSizeProblem(std::int64_t width, std::int64_t height,
                                                std::int64_t dataBytes, TNamedLimit pixelsPerByte);

/// The same rule where a format knows its decoded bytes rather than its pixels (TIFF): at most
/// `codedBytes` x `maxExpansion` + DecodeSlackBytes.
std::optional<TLoadFailure> DecodedSizeProblem(std::uint64_t decodedBytes, std::uint64_t codedBytes,
                                               std::uint64_t maxExpansion);

/// The largest number of pixels that `bytes` of GIF LZW data can describe: every code adds at
/// most one pixel more than the string before it, and strings stop growing at 4096 pixels.
std::uint64_t MaxGifPixelsFor(std::uint64_t bytes);

/// The failure of an allocation that the size checks allowed but this machine could not give.
TLoadFailure NoMemoryFor(std::int64_t width, std::int64_t height);

/// A size with a side over its limit ("60000 x 60000 pixels, a side over MaxPsdSide (30000)").
TLoadFailure SideOverLimit(std::int64_t width, std::int64_t height, TNamedLimit limit);

}  // namespace quillmere
