#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "image/bitmap.h"
#include "image/color.h"
#include "io/metafile/metafile_header.h"

namespace quillmere {

/// Plays a Windows metafile (placeable or plain) or an enhanced metafile into a qm24RGB image of
/// the given size, over the background colour. The metafile's bounds fill the whole image. EMF+
/// files are drawn by their EMF records. False, with `out` unchanged, when the data is no
/// metafile, its record structure is broken, or the size is not a possible image (either side
/// outside 1 ... 32767); unknown and malformed records are skipped.
bool RenderMetafile(const std::uint8_t* data, std::size_t size, std::int32_t width,
                    std::int32_t height, TColor background, TQmBitmap& out);

struct TQmMetafileSize {
    std::int32_t fWidth = 0;
    std::int32_t fHeight = 0;
};

/// The size a metafile is imported at: the requested width and height where positive (a single
/// positive one keeps the header's aspect ratio, negative ones leave the header's size), then
/// scaled down to MaxImageEMFMatrixSize pixels and MaxImageEMFSize per side of the global
/// settings.
TQmMetafileSize MetafileImportSize(std::int32_t headerWidth, std::int32_t headerHeight,
                                   std::int32_t width, std::int32_t height);

/// The image of a metafile import: rendered at MetafileImportSize into a qm24RGB image.
/// With `withAlpha` the image gets an alpha channel: plain and enhanced metafiles are drawn over
/// the sentinel colour (255, 254, 253), and every pixel still of that exact colour becomes the
/// background colour and transparent; EMF+ files are drawn over nothing, and their alpha is what
/// the drawing covered. Without, the drawing lies over the background colour and there is no
/// alpha channel. False (the load fails), with `out` unchanged, when the header gives no size or
/// the file cannot be played or `cancelRequest` (may be null) was set while it played. `info`,
/// when given, receives the header.
bool ImportMetafileImage(const std::uint8_t* data, std::size_t size, std::int32_t width,
                         std::int32_t height, bool withAlpha, TColor background, TQmBitmap& out,
                         TQmMetafileInfo* info = nullptr,
                         const std::atomic<bool>* cancelRequest = nullptr);

/// The image of an enhanced metafile pasted from the clipboard: drawn at its own size (within
/// the same limits) over the background colour, with an alpha channel from a second drawing over
/// (3, 2, 1) in which pixels still of that exact colour are transparent. False, with `out`
/// unchanged, when the metafile has no size or cannot be played.
bool RenderClipboardMetafile(const std::uint8_t* data, std::size_t size, TColor background,
                             TQmBitmap& out);

}  // namespace quillmere
