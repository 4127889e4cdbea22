/*
 * Renders enhanced or Windows metafiles into 24-bit bitmaps, optionally with an alpha channel. A
 * TQmCanvas holds a cairo ARGB32 surface, filled with a chosen colour or left transparent.
 * PlayOnto recognises the header, trying EMF first, and builds a device context whose transform
 * maps the header's bounds onto the canvas; the matching player then draws the records. CopyCanvas
 * turns the premultiplied pixels into blue-green-red bytes and takes alpha either from coverage or
 * from pixels still holding a sentinel fill. MetafileImportSize picks the output size within the
 * global limits. The public functions chain these steps: one canvas for plain or single-pass alpha
 * output, two plays for clipboard pictures.
 */
#include "io/metafile/metafile.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "image/global_settings.h"
#include "io/metafile/device_context.h"
#include "io/metafile/dib.h"
#include "io/metafile/emf_player.h"
#include "io/metafile/wmf_player.h"

namespace quillmere {
namespace {

using metafile::TQmSurfacePtr;

constexpr std::int32_t MaxCanvasSide = 32767;
constexpr TColor ImportSentinel = 0xFDFEFF;     // red 255, green 254, blue 253
constexpr TColor ClipboardSentinel = 0x010203;  // red 3, green 2, blue 1

struct TCairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using TCairoPtr = std::unique_ptr<cairo_t, TCairoDeleter>;

// Builds the ARGB32 value an opaque pixel of the colour holds. At alpha 255, premultiplication
// leaves the channels unchanged, so a pixel still showing a sentinel fill compares equal to this
// exactly.
std::uint32_t OpaquePixel(TColor color) {
    return 0xFF000000u | (std::uint32_t{ColorRed(color)} << 16) |
           (std::uint32_t{ColorGreen(color)} << 8) | ColorBlue(color);
}

/// The 32-bit picture a metafile is played into.
class TQmCanvas {
  public:
    /// An opaque canvas of the colour, or a transparent one when `transparent`.
    TQmCanvas(std::int32_t width, std::int32_t height, TColor fill, bool transparent) {
        // A rejected size leaves both pointers empty, so Valid is false and PlayOnto refuses the
        // canvas. The byte check is tighter than the side limit: 32767 × 32767 × 4 is
        // 4,294,705,156, above the int32 maximum of 2,147,483,647, so a square canvas must stay
        // below about 23170 pixels a side.
        if (width < 1 || height < 1 || width > MaxCanvasSide || height > MaxCanvasSide ||
            std::int64_t{width} * height * 4 > std::numeric_limits<std::int32_t>::max()) {
            return;
        }
        fSurface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        // cairo reports failure through an error surface rather than null, so the status is
        // checked and the surface dropped.
        if (cairo_surface_status(fSurface.get()) != CAIRO_STATUS_SUCCESS) {
            fSurface.reset();
            return;
        }
        fCairo.reset(cairo_create(fSurface.get()));
        // A transparent canvas relies on a new cairo image surface starting with all pixels zero,
        // that is fully transparent.
        if (!transparent) {
            cairo_set_source_rgb(fCairo.get(), ColorRed(fill) / 255.0, ColorGreen(fill) / 255.0,
                                 ColorBlue(fill) / 255.0);
            // SOURCE replaces the pixels outright. OVER is restored afterwards because this same
            // context is handed to the device context for drawing.
            cairo_set_operator(fCairo.get(), CAIRO_OPERATOR_SOURCE);
            cairo_paint(fCairo.get());
            cairo_set_operator(fCairo.get(), CAIRO_OPERATOR_OVER);
        }
    }

    bool Valid() const {
        // Also false once cairo has entered an error state while drawing, which makes PlayOnto
        // report failure.
        return fCairo != nullptr && cairo_status(fCairo.get()) == CAIRO_STATUS_SUCCESS;
    }
    cairo_t* Cairo() const { return fCairo.get(); }
    std::int32_t Width() const { return cairo_image_surface_get_width(fSurface.get()); }
    std::int32_t Height() const { return cairo_image_surface_get_height(fSurface.get()); }
    const std::uint32_t* Row(std::int32_t y) const {
        // Flushing makes pending cairo drawing visible in the surface memory before it is read;
        // rows are located through the stride, which may exceed width × 4.
        cairo_surface_flush(fSurface.get());
        const unsigned char* data = cairo_image_surface_get_data(fSurface.get());
        return reinterpret_cast<const std::uint32_t*>(
            data + static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(fSurface.get()));
    }

  private:
    TQmSurfacePtr fSurface;
    TCairoPtr fCairo;
};

metafile::TQmDeviceSetup EmfSetup(const metafile::TEmfHeader& header, std::int32_t width,
                                  std::int32_t height) {
    metafile::TQmDeviceSetup setup;
    // Maps the header's bounds onto the canvas. Example: bounds from 100 to 300 across a canvas
    // 400 wide give sx 2 and a shift of −200, so 100 lands on 0 and 300 on 400.
    const double sx = width / (header.fRight - header.fLeft);
    const double sy = height / (header.fBottom - header.fTop);
    setup.fDeviceToOutput = {sx, 0, 0, sy, -header.fLeft * sx, -header.fTop * sy};
    // The physical scale comes from the header's pixels-per-millimetre density.
    setup.fUnitsPerMmX = header.fPixelsPerMmX;
    setup.fUnitsPerMmY = header.fPixelsPerMmY;
    return setup;
}

/// A Windows metafile's device units are the units of its bounding box; its window starts out
/// as that box and maps onto the whole picture, and the records' own window settings then decide
/// what fills the picture.
metafile::TQmDeviceSetup WmfSetup(const metafile::TWmfHeader& header, std::int32_t width,
                                  std::int32_t height) {
    metafile::TQmDeviceSetup setup;
    const double boxWidth = header.fRight - header.fLeft;
    const double boxHeight = header.fBottom - header.fTop;
    const double sx = width / boxWidth;
    const double sy = height / boxHeight;
    setup.fDeviceToOutput = {sx, 0, 0, sy, -header.fLeft * sx, -header.fTop * sy};
    // Without a units-per-inch value, 96 is assumed. Example: 1440 units per inch gives about 56.7
    // units per millimetre.
    const double unitsPerInch = header.fUnitsPerInch > 0 ? header.fUnitsPerInch : 96.0;
    setup.fUnitsPerMmX = unitsPerInch / 25.4;
    setup.fUnitsPerMmY = unitsPerInch / 25.4;
    metafile::TQmDcState& initial = setup.fInitialState;
    initial.fMapMode = metafile::MmAnisotropic;
    initial.fWindowOrg = {header.fLeft, header.fTop};
    initial.fWindowExt = {boxWidth, boxHeight};
    // A viewport equal to the window makes the starting logical-to-device mapping an identity,
    // until the records set their own.
    initial.fViewportOrg = {header.fLeft, header.fTop};
    initial.fViewportExt = {boxWidth, boxHeight};
    return setup;
}

/// Plays the metafile onto the canvas; false when it is no metafile, its records are broken or
/// the cancel request (may be null) stopped it.
bool PlayOnto(const std::uint8_t* data, std::size_t size, TQmCanvas& canvas,
              const std::atomic<bool>* cancelRequest = nullptr) {
    if (data == nullptr || !canvas.Valid()) {
        return false;
    }
    bool played = false;
    metafile::TEmfHeader emf;
    metafile::TWmfHeader wmf;
    // If neither header parses, played stays false.
    if (metafile::ParseEmfHeader(data, size, emf)) {
        metafile::TQmDeviceContext dc(canvas.Cairo(),
                                      EmfSetup(emf, canvas.Width(), canvas.Height()));
        played = metafile::TQmEmfPlayer(data, size, emf, dc).Play(cancelRequest);
    } else if (metafile::ParseWmfHeader(data, size, wmf)) {
        metafile::TQmDeviceContext dc(canvas.Cairo(),
                                      WmfSetup(wmf, canvas.Width(), canvas.Height()));
        played = metafile::TQmWmfPlayer(data, size, wmf, dc).Play(cancelRequest);
    }
    // A cairo error raised during playing fails the result even when the player itself succeeded.
    return played && canvas.Valid();
}

/// Which of the canvas's pixels count as drawn for the alpha channel.
enum class TQmAlphaRule { None, Sentinel, Coverage };

/// Copies the canvas into a qm24RGB image, with an alpha channel unless the rule is None.
/// Undrawn pixels (the sentinel, or what the drawing did not cover) take the background colour.
bool CopyCanvas(const TQmCanvas& canvas, TQmAlphaRule rule, TColor sentinel, TColor background,
                TQmBitmap& out) {
    const std::int32_t width = canvas.Width();
    const std::int32_t height = canvas.Height();
    if (!out.Allocate(width, height, qm24RGB)) {
        return false;
    }
    out.RemoveAlphaChannel(false, 0);
    // Only the None rule runs without an alpha plane; both other rules write one.
    TQmBitmap* alpha = rule == TQmAlphaRule::None ? nullptr : &out.AlphaChannel();
    const std::uint32_t sentinelPixel = OpaquePixel(sentinel);
    const TRGB backgroundRgb = ColorToTRGB(background);
    // ARGB32 pixels are read as native 32-bit values with blue in the low byte, and stored as
    // blue, green, red bytes.
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint32_t* source = canvas.Row(y);
        std::uint8_t* target = out.RowPointer(y);
        std::uint8_t* targetAlpha = alpha != nullptr ? alpha->RowPointer(y) : nullptr;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t pixel = source[x];
            std::uint8_t* rgb = target + 3 * x;
            // Sentinel pixels become the background with alpha 0. This branch runs only under the
            // Sentinel rule, so the alpha row exists.
            if (rule == TQmAlphaRule::Sentinel && pixel == sentinelPixel) {
                rgb[0] = backgroundRgb.b;
                rgb[1] = backgroundRgb.g;
                rgb[2] = backgroundRgb.r;
                targetAlpha[x] = 0;
                continue;
            }
            const std::uint32_t a = pixel >> 24;
            if (a == 255) {
                rgb[0] = static_cast<std::uint8_t>(pixel);
                rgb[1] = static_cast<std::uint8_t>(pixel >> 8);
                rgb[2] = static_cast<std::uint8_t>(pixel >> 16);
            } else {
                // Premultiplied colour over the background: c + background x (1 - a).
                const auto channel = [&](int shift, std::uint8_t back) {
                    return static_cast<std::uint8_t>(((pixel >> shift) & 255) +
                                                     (back * (255 - a) + 127) / 255);
                };
                // Example: alpha 128, premultiplied red 100 and background red 255 give 100 + (255
                // × 127 + 127) / 255 = 100 + 127 = 227. At alpha 0 the background comes through
                // unchanged.
                rgb[0] = channel(0, backgroundRgb.b);
                rgb[1] = channel(8, backgroundRgb.g);
                rgb[2] = channel(16, backgroundRgb.r);
            }
            // Coverage keeps the canvas alpha. Under Sentinel, every non-sentinel pixel counts as
            // fully drawn, antialiased edges included.
            if (targetAlpha != nullptr) {
                targetAlpha[x] =
                    rule == TQmAlphaRule::Coverage ? static_cast<std::uint8_t>(a) : 255;
            }
        }
    }
    if (alpha != nullptr) {
        alpha->SyncFull();
    }
    return true;
}

}  // namespace

// Plays onto a canvas pre-filled with the background, with no alpha and no way to cancel.
bool RenderMetafile(const std::uint8_t* data, std::size_t size, std::int32_t width,
                    std::int32_t height, TColor background, TQmBitmap& out) {
    TQmCanvas canvas(width, height, background, false);
    return PlayOnto(data, size, canvas) &&
           CopyCanvas(canvas, TQmAlphaRule::None, 0, background, out);
}

TQmMetafileSize MetafileImportSize(std::int32_t headerWidth, std::int32_t headerHeight,
                                   std::int32_t width, std::int32_t height) {
    std::int64_t w = headerWidth;
    std::int64_t h = headerHeight;
    // A header without a positive size gives the default-constructed size, whatever the request.
    if (w <= 0 || h <= 0) {
        return {};
    }
    // Two positive sides are taken as given. One positive side with the other negative derives the
    // other from the header's proportions: a header of 800 × 600 with height 300 and width −1
    // gives width 800 × 300 / 600 = 400. Any other combination, zeros included, keeps the header
    // size.
    if (width > 0 && height > 0) {
        w = width;
        h = height;
    } else if (height > 0 && width < 0) {
        w = std::int64_t{headerWidth} * height / headerHeight;
        h = height;
    } else if (width > 0 && height < 0) {
        h = std::int64_t{headerHeight} * width / headerWidth;
        w = width;
    }
    const TQmGlobalSettings& settings = QmGlobalSettings();
    const std::int64_t maxPixels = std::max<std::int64_t>(settings.MaxImageEMFMatrixSize, 1);
    // Example: 4000 × 3000 against a limit of 3,000,000 pixels gives f = sqrt(12,000,000 /
    // 3,000,000) = 2, so 2000 × 1500; truncation can leave the product slightly under the limit.
    if (w * h > maxPixels) {
        const double f = std::sqrt(static_cast<double>(w) * static_cast<double>(h) /
                                   static_cast<double>(maxPixels));
        w = static_cast<std::int64_t>(static_cast<double>(w) / f);
        h = static_cast<std::int64_t>(static_cast<double>(h) / f);
    }
    const std::int64_t maxSide = std::max(settings.MaxImageEMFSize, 1);
    // The longer side is cut to the limit and the other scaled with it: 2000 × 1500 with a limit
    // of 1000 becomes 1000 × 750.
    if (w > maxSide || h > maxSide) {
        if (w >= h) {
            h = maxSide * h / w;
            w = maxSide;
        } else {
            w = maxSide * w / h;
            h = maxSide;
        }
    }
    // A very thin picture would round to nothing; it keeps one pixel instead of failing.
    return {static_cast<std::int32_t>(std::max<std::int64_t>(w, 1)),
            static_cast<std::int32_t>(std::max<std::int64_t>(h, 1))};
}

bool ImportMetafileImage(const std::uint8_t* data, std::size_t size, std::int32_t width,
                         std::int32_t height, bool withAlpha, TColor background, TQmBitmap& out,
                         TQmMetafileInfo* info, const std::atomic<bool>* cancelRequest) {
    const TQmMetafileInfo header = ReadMetafileHeader(data, size);
    // The header info is reported even when the import then fails for a zero size.
    if (info != nullptr) {
        *info = header;
    }
    if (header.fWidth == 0 || header.fHeight == 0) {
        return false;
    }
    const TQmMetafileSize target = MetafileImportSize(header.fWidth, header.fHeight, width, height);
    // EMF+ files play onto a transparent canvas and take their alpha from coverage. The fill
    // colour 0 is unused because a transparent canvas is never painted.
    if (header.IsEmfPlus()) {
        TQmCanvas canvas(target.fWidth, target.fHeight, 0, true);
        return PlayOnto(data, size, canvas, cancelRequest) &&
               CopyCanvas(canvas, withAlpha ? TQmAlphaRule::Coverage : TQmAlphaRule::None, 0,
                          background, out);
    }
    if (withAlpha) {
        // Other files get a canvas filled with the sentinel. Pixels the records never touch keep
        // it and turn transparent, and so does any pixel a record draws in exactly that colour.
        TQmCanvas canvas(target.fWidth, target.fHeight, ImportSentinel, false);
        return PlayOnto(data, size, canvas, cancelRequest) &&
               CopyCanvas(canvas, TQmAlphaRule::Sentinel, ImportSentinel, background, out);
    }
    TQmCanvas canvas(target.fWidth, target.fHeight, background, false);
    return PlayOnto(data, size, canvas, cancelRequest) &&
           CopyCanvas(canvas, TQmAlphaRule::None, 0, background, out);
}

bool RenderClipboardMetafile(const std::uint8_t* data, std::size_t size, TColor background,
                             TQmBitmap& out) {
    const TQmMetafileInfo header = ReadMetafileHeader(data, size);
    if (header.fWidth == 0 || header.fHeight == 0) {
        return false;
    }
    // −1 on both sides keeps the header size, within the global limits.
    const TQmMetafileSize target = MetafileImportSize(header.fWidth, header.fHeight, -1, -1);
    TQmCanvas picture(target.fWidth, target.fHeight, background, false);
    // The file is played twice. The picture canvas, filled with the background, supplies colours
    // whose edges blend with the background. The sentinel-filled mask only tells which pixels were
    // drawn, so the sentinel never tints visible pixels.
    TQmCanvas mask(target.fWidth, target.fHeight, ClipboardSentinel, false);
    if (!PlayOnto(data, size, picture) || !PlayOnto(data, size, mask)) {
        return false;
    }
    TQmBitmap masked;
    if (!CopyCanvas(mask, TQmAlphaRule::Sentinel, ClipboardSentinel, background, masked) ||
        !CopyCanvas(picture, TQmAlphaRule::None, 0, background, out)) {
        return false;
    }
    // The mask's alpha plane moves to out and pairs its transparency with the picture's colours;
    // both canvases share one size, so the planes line up.
    out.ReplaceAlphaChannel(masked.DetachAlphaChannel(false));
    return true;
}

}  // namespace quillmere
