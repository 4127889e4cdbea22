/*
 * Manages the raster image's pixel storage and the state around it: allocation, resizing that
 * keeps content, copies and moves, fills, palette access, the alpha channel, hashing and change
 * notification. Every size or format change goes through AllocateStorage, which fills in the
 * derived fields and asks fPixelStorage-style storage for RowLen x Height bytes; any failure falls
 * back to ResetToEmpty. All row access goes through RowPointer, which maps a row through StoredRow
 * by the origin, so copies between images match rows by logical index whatever their origins. The
 * fill helpers compose a pixel once and copy it, and keep fFull in step. Most mutators end with
 * Changed, which sets Modified and calls OnChanged.
 */
#include "image/bitmap.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "image/color_models.h"
#include "image/global_settings.h"
#include "platform/error.h"
#include "platform/system_memory.h"

namespace quillmere {

namespace {

// Used as the minimum file size when the physical memory size reads as 0.
constexpr std::int64_t FallbackMinFileSize = 0x2000000;

// A non-negative configured value wins; a negative one means derive it from physical memory
// divided by 1.1, so 11,000,000,000 bytes of memory give 10,000,000,000.
std::int64_t InitialMinFileSize() {
    const std::int64_t configured = QmGlobalSettings().DefMinFileSize;
    if (configured >= 0) {
        return configured;
    }
    const std::uint64_t physical = PhysicalMemoryBytes();
    return physical == 0 ? FallbackMinFileSize
                         : static_cast<std::int64_t>(static_cast<double>(physical) / 1.1);
}

/// The bytes of one pixel that Fill writes, and whether that pixel is all white.
struct TFillPixel {
    // Append does not check capacity, so every case of FillPixelOf must keep its appended bytes
    // within these eight.
    std::array<std::uint8_t, 8> fBytes{};
    std::size_t fSize = 0;
    // True when the pixel is all white, so that Fill and FillRect can keep the image's Full flag.
    bool fFull = false;

    template <typename T>
    void Append(T value) {
        std::memcpy(fBytes.data() + fSize, &value, sizeof value);
        fSize += sizeof value;
    }
};

TFillPixel FillPixelOf(TQmPixelFormat format, double value) {
    const auto level = static_cast<std::int64_t>(std::trunc(value));
    const auto color = static_cast<TColor>(level);
    const TRGB rgb = ColorToTRGB(color);
    TFillPixel pixel;
    switch (format) {
        case qm1g:
            // For qm1g this byte only tells FillArea whether to set or clear bits; any non-zero
            // level counts as white.
            pixel.Append<std::uint8_t>(level != 0 ? 0xFF : 0x00);
            pixel.fFull = level != 0;
            return pixel;
        case qm8p:
        case qm8g:
            // The narrowing is modular, so level 256 stores 0; only exactly 255 counts as full.
            pixel.Append(static_cast<std::uint8_t>(level));
            pixel.fFull = level == 255;
            return pixel;
        case qm16g:
            pixel.Append(static_cast<std::uint16_t>(level));
            pixel.fFull = level == 65535;
            return pixel;
        case qm32f:
            pixel.Append(static_cast<float>(value));
            pixel.fFull = value == 1.0;
            return pixel;
        case qm24RGB:
            pixel.Append(rgb);
            break;
        case qm32RGB:
            pixel.Append(rgb);
            pixel.Append(ColorHighByte(color));
            break;
        case qm48RGB:
            // Scaling by 257 maps 8 bits onto the full 16-bit range: 255 gives 65535 and 128 gives
            // 32896.
            pixel.Append(static_cast<std::uint16_t>(rgb.r * 257));
            pixel.Append(static_cast<std::uint16_t>(rgb.g * 257));
            pixel.Append(static_cast<std::uint16_t>(rgb.b * 257));
            break;
        case qmCMYK: {
            TCMYK cmyk;
            RGBToCMYKRow(&rgb, &cmyk, 1);
            pixel.Append(cmyk);
            break;
        }
        case qmCIELab:
            pixel.Append(RGB2CIELab(rgb));
            break;
        case qmnull:
            return pixel;
    }
    // Only the colour formats reach here, through break; they are full when the colour is pure
    // white.
    pixel.fFull = rgb.r == 255 && rgb.g == 255 && rgb.b == 255;
    return pixel;
}

/// Sets or clears pixels x1..x2 of a 1-bit row: partial bytes by mask, whole bytes at once.
void FillBits(std::uint8_t* row, std::int32_t x1, std::int32_t x2, bool white) {
    const auto apply = [row, white](std::int32_t index, unsigned mask) {
        const unsigned value = white ? row[index] | mask : row[index] & ~mask;
        row[index] = static_cast<std::uint8_t>(value);
    };
    // Bits run most significant first. Example x1 = 3, x2 = 12: bytes 0 and 1, firstMask 0x1F
    // covers pixels 3..7 and lastMask 0xF8 covers pixels 8..12, with no whole bytes between.
    const std::int32_t first = x1 >> 3;
    const std::int32_t last = x2 >> 3;
    const unsigned firstMask = 0xFFu >> (x1 & 7);
    const unsigned lastMask = (0xFF00u >> ((x2 & 7) + 1)) & 0xFFu;
    // Both ends in one byte, so the masks are intersected: x1 = 2, x2 = 4 gives 0x3F & 0xF8 =
    // 0x38.
    if (first == last) {
        apply(first, firstMask & lastMask);
        return;
    }
    apply(first, firstMask);
    // Zero bytes when first and last are adjacent.
    std::memset(row + first + 1, white ? 0xFF : 0x00, static_cast<std::size_t>(last - first - 1));
    apply(last, lastMask);
}

/// Whether the first `bits` bits of the row are all set.
bool BitsAllSet(const std::uint8_t* row, std::int64_t bits) {
    const std::int64_t wholeBytes = bits / 8;
    if (std::any_of(row, row + wholeBytes, [](std::uint8_t b) { return b != 0xFF; })) {
        return false;
    }
    const auto rest = static_cast<int>(bits % 8);
    // The top `rest` bits of the partial byte: rest 3 gives 0xE0.
    const auto mask = static_cast<std::uint8_t>(0xFF00u >> rest);
    // rest == 0 is tested first, so the byte after the last whole one is never read when the bits
    // end on a byte boundary.
    return rest == 0 || (row[wholeBytes] & mask) == mask;
}

}  // namespace

// The minimum file size is fixed when the image is made; later allocations use it unless
// SetMinFileSize changes it.
TQmBitmap::TQmBitmap() : fMinFileSize(InitialMinFileSize()) {}

TQmBitmap::TQmBitmap(std::int32_t width, std::int32_t height, TQmPixelFormat format) : TQmBitmap() {
    Allocate(width, height, format);
}

TQmBitmap::TQmBitmap(std::int32_t width, std::int32_t height, TColor fillColor, std::uint8_t alpha)
    : TQmBitmap() {
    Allocate(width, height, fillColor, alpha);
}

TQmBitmap::~TQmBitmap() = default;

// --- Allocation ------------------------------------------------------------------------------

bool TQmBitmap::Allocate(std::int32_t width, std::int32_t height, TQmPixelFormat format) {
    bool allocated = true;
    // fFullReallocate, set by AssignEx and SwitchTo, forces fresh storage even when size and
    // format match. The unchanged path keeps pixels and alpha channel but still notifies.
    const bool unchanged = !fFullReallocate && width == fWidth && height == fHeight &&
                           format == fPixelFormat && !IsEmpty();
    if (!unchanged) {
        // A real change drops the alpha channel with the old pixels.
        FreeImage(true);
        fWidth = width;
        fHeight = height;
        fPixelFormat = format;
        allocated = AllocateStorage();
        if (allocated && format == qm8p) {
            // A new palette image gets 256 black entries; PaletteUsed is left as it was.
            fRGBPalette.assign(256, TRGB{});
        }
        fFullReallocate = false;
    }
    Changed();
    return allocated;
}

bool TQmBitmap::Allocate(std::int32_t width, std::int32_t height, TColor fillColor,
                         std::uint8_t alpha) {
    if (!Allocate(width, height, qm24RGB)) {
        return false;
    }
    Fill(fillColor);
    // The alpha channel is only created for a translucent fill, and its creation may throw
    // std::bad_alloc.
    if (alpha < 255) {
        AlphaChannel().Fill(alpha);
    }
    return true;
}

/// Storage for the recorded size and format; on failure the image becomes 0 x 0.
bool TQmBitmap::AllocateStorage() {
    const TQmGlobalSettings& settings = QmGlobalSettings();
    // The derived fields are set before the size check; on failure ResetToEmpty zeroes them again,
    // while the pixel format stays recorded.
    fBitCount = BitsPerPixelOf(fPixelFormat);
    fChannelCount = ChannelsPerPixelOf(fPixelFormat);
    fRowLen = QmRowLen(fWidth, fBitCount, fBitAlignment);
    TQmPixelStorage::TRequest request;
    request.RowLen = fRowLen;
    request.Height = fHeight;
    request.MinFileSize = fMinFileSize;
    request.MemoryLimit = PhysicalMemoryBytes();
    request.AutoFragment = settings.AutoFragmentBitmap;
    request.AutoLocateOnDisk = settings.AutoLocateOnDisk;
    request.TempPath = settings.DefTempPath;
    // Short-circuiting means the storage is never asked for a non-positive size.
    const bool allocated = fWidth > 0 && fHeight > 0 && fStorage.Allocate(request);
    if (!allocated) {
        ResetToEmpty();
    }
    return allocated;
}

// Leaves format, palette, alpha channel, origin and profile alone; FreeImage clears those it must.
void TQmBitmap::ResetToEmpty() {
    fStorage.Release();
    fWidth = 0;
    fHeight = 0;
    fRowLen = 0;
    fBitCount = 0;
    fChannelCount = 0;
    fFull = false;
}

void TQmBitmap::FreeImage(bool freeAlpha) {
    if (freeAlpha) {
        fAlphaChannel.reset();
    }
    fRGBPalette.clear();
    ResetToEmpty();
    fColorProfile.Clear();
}

// On a 10 x 10 image SetWidth(0) asks for 0 x 10 storage, which fails and resets both sizes to 0,
// so the following SetHeight(0) finds nothing to change. The pixel format stays.
void TQmBitmap::Clear() {
    SetWidth(0);
    SetHeight(0);
}

bool TQmBitmap::IsEmpty() const {
    return fWidth == 0 || fHeight == 0 || fRowLen == 0 || fBitCount == 0;
}

// --- Size ------------------------------------------------------------------------------------

void TQmBitmap::SetWidth(std::int32_t width) {
    if (width != fWidth) {
        if (fAlphaChannel) {
            fAlphaChannel->SetWidth(width);
        }
        ResizeKeepingContent(width, fHeight);
    }
}

void TQmBitmap::SetHeight(std::int32_t height) {
    if (height != fHeight) {
        if (fAlphaChannel) {
            fAlphaChannel->SetHeight(height);
        }
        ResizeKeepingContent(fWidth, height);
    }
}

/// New storage of the new size; the top-left part of the old rows is copied over. Palette,
/// profile and origin stay, as the image is still the same image.
void TQmBitmap::ResizeKeepingContent(std::int32_t width, std::int32_t height) {
    const bool widthChanges = width != fWidth;
    // The dimension that is not changing; without it no storage can exist, so the new number is
    // only recorded. Thus SetWidth(100) on a 0-high qm24RGB image just stores 100, and a later
    // SetHeight allocates.
    const std::int32_t otherDimension = widthChanges ? height : width;
    if (fPixelFormat == qmnull || otherDimension <= 0) {
        // Without the other dimension there are no pixels to keep: only the number is stored.
        fWidth = std::max(width, 0);
        fHeight = std::max(height, 0);
        Changed();
        return;
    }
    // The old storage is moved aside so it stays alive until its rows are copied, and is released
    // when the function returns.
    TQmPixelStorage old = std::move(fStorage);
    const std::int32_t oldHeight = fHeight;
    const std::int64_t oldRowLen = fRowLen;
    const bool hadPixels = !IsEmpty();
    fWidth = width;
    fHeight = height;
    if (AllocateStorage() && hadPixels) {
        const std::int32_t rows = std::min(oldHeight, fHeight);
        const auto bytes = static_cast<std::size_t>(std::min(oldRowLen, fRowLen));
        for (std::int32_t y = 0; y < rows; ++y) {
            // Old rows are mapped with the old height, so a top-left origin still finds the right
            // rows when the height changes.
            std::memcpy(RowPointer(y), old.Row(StoredRow(y, oldHeight)), bytes);
        }
    }
    // New pixels are uninitialised, so nothing is known about them.
    fFull = false;
    Changed();
}

// --- Rows ------------------------------------------------------------------------------------

std::int32_t TQmBitmap::StoredRow(std::int32_t row, std::int32_t height) const {
    // With qmboTOPLEFT a 10-row image keeps row 0 in stored row 9.
    return fOrigin == qmboTOPLEFT ? height - 1 - row : row;
}

std::uint8_t* TQmBitmap::RowPointer(std::int32_t row) const {
    assert(row >= 0 && row < fHeight);
    return fStorage.Row(StoredRow(row, fHeight));
}

std::uint8_t* TQmBitmap::GetSegment(std::int32_t row, std::int32_t col) const {
    // Uses whole bytes per pixel, so for qm1g the offset is always 0 and every column gives the
    // row start.
    return RowPointer(row) + static_cast<std::int64_t>(col) * (fBitCount / 8);
}

// --- Copies ----------------------------------------------------------------------------------

void TQmBitmap::AssignEx(const TQmBitmap& source, bool assignParams) {
    if (&source == this) {
        return;
    }
    // Forces the next Allocate on this image to make fresh storage.
    fFullReallocate = true;
    // The own alpha channel is kept, so that it can be reused as the copy's target below.
    FreeImage(false);
    fWidth = source.fWidth;
    fHeight = source.fHeight;
    fPixelFormat = source.fPixelFormat;
    fBitAlignment = source.fBitAlignment;
    fOrigin = source.fOrigin;
    // When storage cannot be had the image stays empty, but palette, profile and display range are
    // still copied.
    if (AllocateStorage()) {
        CopyRowsFrom(source);
        fFull = source.fFull;
    }
    // An alpha channel never owns an alpha channel, so its own stays untouched. The source's
    // channel is copied recursively without parameters.
    if (!fIsAlpha) {
        if (source.fAlphaChannel) {
            if (!fAlphaChannel) {
                fAlphaChannel = std::make_unique<TQmBitmap>();
                fAlphaChannel->fIsAlpha = true;
            }
            fAlphaChannel->AssignEx(*source.fAlphaChannel, false);
        } else {
            fAlphaChannel.reset();
        }
    }
    fRGBPalette = source.fRGBPalette;
    fPaletteUsed = source.fPaletteUsed;
    fDefaultDitherMethod = source.fDefaultDitherMethod;
    fBlackValue = source.fBlackValue;
    fWhiteValue = source.fWhiteValue;
    fColorProfile = source.fColorProfile;
    if (assignParams && fIOParams && source.fIOParams) {
        AssignParams(*source.fIOParams);
    }
    Changed();
}

void TQmBitmap::AssignImage(const TQmBitmap& source) {
    if (&source == this || source.IsEmpty()) {
        return;
    }
    // Set aside so that Allocate, which frees the alpha channel on any change, cannot drop it; it
    // is put back whatever its size.
    std::unique_ptr<TQmBitmap> alpha = std::move(fAlphaChannel);
    if (Allocate(source.fWidth, source.fHeight, source.fPixelFormat)) {
        CopyRowsFrom(source);
        fRGBPalette = source.fRGBPalette;
        fPaletteUsed = source.fPaletteUsed;
        fColorProfile = source.fColorProfile;
    }
    fAlphaChannel = std::move(alpha);
    Changed();
}

void TQmBitmap::CopyRowsFrom(const TQmBitmap& source) {
    // The shorter row length and height bound the copy, so differing bit alignments or sizes never
    // overrun either image.
    const auto bytes = static_cast<std::size_t>(std::min(fRowLen, source.fRowLen));
    const std::int32_t rows = std::min(fHeight, source.fHeight);
    for (std::int32_t y = 0; y < rows; ++y) {
        std::memcpy(RowPointer(y), source.RowPointer(y), bytes);
    }
}

void TQmBitmap::SwitchTo(TQmBitmap& target) {
    if (&target == this) {
        return;
    }
    // The target's own pixels and alpha channel are freed first.
    target.FreeImage(true);
    target.fWidth = std::exchange(fWidth, 0);
    target.fHeight = std::exchange(fHeight, 0);
    target.fBitCount = std::exchange(fBitCount, 0);
    target.fChannelCount = std::exchange(fChannelCount, 0);
    target.fRowLen = std::exchange(fRowLen, 0);
    // This image is left as a fresh one: qmnull, bottom-left origin, and reallocation forced.
    target.fPixelFormat = std::exchange(fPixelFormat, qmnull);
    target.fRGBPalette = std::exchange(fRGBPalette, {});
    target.fPaletteUsed = fPaletteUsed;
    target.fAlphaChannel = std::move(fAlphaChannel);
    target.fIsAlpha = fIsAlpha;
    target.fStorage = std::move(fStorage);
    target.fFull = std::exchange(fFull, false);
    target.fOrigin = std::exchange(fOrigin, qmboBOTTOMLEFT);
    target.fDefaultDitherMethod = fDefaultDitherMethod;
    target.fBitAlignment = fBitAlignment;
    // Handlers are copied, so both images keep them; Params, filename and file type are not moved.
    target.fOnChanged = fOnChanged;
    target.fOnProgress = fOnProgress;
    target.fModified = fModified;
    target.fColorProfile = fColorProfile;
    fColorProfile.Clear();
    fFullReallocate = true;
}

void TQmBitmap::CopyPaletteTo(TQmBitmap& dest) const {
    dest.fRGBPalette = fRGBPalette;
    // An empty palette reports 256 as used.
    dest.fPaletteUsed = fRGBPalette.empty() ? 256 : fPaletteUsed;
}

// --- Pixels ----------------------------------------------------------------------------------

void TQmBitmap::Fill(double value) {
    if (IsEmpty()) {
        return;
    }
    FillArea(0, 0, fWidth - 1, fHeight - 1, value);
    // Fill sets the whole image, so Full becomes just the fill pixel's Full.
    fFull = FillPixelOf(fPixelFormat, value).fFull;
    Changed();
}

void TQmBitmap::FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                         double value) {
    // Clipping comes before the empty test; on an empty image x2 becomes -1, which also ends the
    // call.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, fWidth - 1);
    y2 = std::min(y2, fHeight - 1);
    if (IsEmpty() || x1 > x2 || y1 > y2) {
        return;
    }
    FillArea(x1, y1, x2, y2, value);
    // A partial fill can only keep Full, never establish it.
    fFull = fFull && FillPixelOf(fPixelFormat, value).fFull;
    Changed();
}

/// Writes the fill pixel over the clipped rectangle: one row is composed once and copied.
void TQmBitmap::FillArea(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                         double value) {
    const TFillPixel pixel = FillPixelOf(fPixelFormat, value);
    // 1-bit rows are written bit by bit, since a pixel is not a whole byte.
    if (fPixelFormat == qm1g) {
        const bool white = pixel.fBytes[0] != 0;
        for (std::int32_t y = y1; y <= y2; ++y) {
            FillBits(RowPointer(y), x1, x2, white);
        }
        return;
    }
    const std::size_t count = static_cast<std::size_t>(x2 - x1 + 1);
    std::vector<std::uint8_t> span(count * pixel.fSize);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(span.data() + i * pixel.fSize, pixel.fBytes.data(), pixel.fSize);
    }
    // x1 times the pixel's byte count: for qm24RGB x1 = 10 starts at byte 30.
    const std::size_t offset = static_cast<std::size_t>(x1) * pixel.fSize;
    for (std::int32_t y = y1; y <= y2; ++y) {
        std::memcpy(RowPointer(y) + offset, span.data(), span.size());
    }
}

void TQmBitmap::SyncFull() {
    // Width times bits per pixel leaves the row padding out; for byte formats every sample byte
    // must be 255.
    const std::int64_t bits = std::int64_t{fWidth} * fBitCount;
    bool full = !IsEmpty();
    // An empty image is never full; the scan stops at the first row with a clear bit.
    for (std::int32_t y = 0; full && y < fHeight; ++y) {
        full = BitsAllSet(RowPointer(y), bits);
    }
    fFull = full;
}

// --- Palette ---------------------------------------------------------------------------------

void TQmBitmap::GetPaletteEntry(std::int32_t index, TRGB& entry) const {
    // The bound is the palette vector's size, not PaletteUsed.
    if (index >= 0 && index < PaletteLength()) {
        entry = fRGBPalette[static_cast<std::size_t>(index)];
    }
}

void TQmBitmap::SetPaletteEntry(std::int32_t index, TColor color) {
    if (index >= 0 && index < PaletteLength()) {
        fRGBPalette[static_cast<std::size_t>(index)] = ColorToTRGB(color);
        Changed();
    }
}

// --- Alpha channel ---------------------------------------------------------------------------

TQmBitmap& TQmBitmap::AlphaChannel() {
    if (fIsAlpha) {
        // An alpha channel must not get its own channel.
        throw EQmError("An alpha channel has no alpha channel of its own");
    }
    if (!fAlphaChannel) {
        fAlphaChannel = NewAlphaChannel();
    }
    return *fAlphaChannel;
}

/// An opaque alpha channel of this image's size, stored where this image is stored. Every
/// caller goes on to write the channel's rows, so a channel that cannot be had is an exception
/// rather than an empty image whose rows do not exist.
std::unique_ptr<TQmBitmap> TQmBitmap::NewAlphaChannel() const {
    auto alpha = std::make_unique<TQmBitmap>();
    alpha->fIsAlpha = true;
    alpha->fMinFileSize = Location() == qmFile ? 0 : INT64_MAX;
    if (alpha->Allocate(fWidth, fHeight, qm8g)) {
        alpha->Fill(255);
    } else if (!IsEmpty()) {
        throw std::bad_alloc();
    }
    return alpha;
}

void TQmBitmap::RemoveAlphaChannel(bool merge, TColor backgroundColor) {
    if (fIsAlpha || !fAlphaChannel) {
        return;
    }
    // Only qm24RGB is composited; any other format just loses its channel, and only the merge
    // notifies.
    if (merge && fPixelFormat == qm24RGB) {
        MergeAlphaOver(backgroundColor);
        Changed();
    }
    fAlphaChannel.reset();
}

/// c over k with alpha a becomes k + floor(a x (c - k) / 256). The divisor 256 keeps the
/// arithmetic in shifts and is what stored results of this program have always been made with.
void TQmBitmap::MergeAlphaOver(TColor backgroundColor) {
    const TRGB background = ColorToTRGB(backgroundColor);
    // Blue, green, red, in the order of the pixel's bytes.
    const std::uint8_t k[3] = {background.b, background.g, background.r};
    // The smaller of the two sizes bounds the merge, so a channel of another size is clipped.
    const std::int32_t width = std::min(fWidth, fAlphaChannel->fWidth);
    const std::int32_t height = std::min(fHeight, fAlphaChannel->fHeight);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* pixel = RowPointer(y);
        const std::uint8_t* alpha = fAlphaChannel->RowPointer(y);
        for (std::int32_t x = 0; x < width; ++x, pixel += 3) {
            const int a = alpha[x];
            for (int c = 0; c < 3; ++c) {
                // Example: c 200, k 0, a 128 gives 100; a 255 gives 199. For c 0, k 255, a 255 the
                // product -65025 shifts to -255, as right shift of a negative int is arithmetic in
                // C++20, giving 0.
                pixel[c] = static_cast<std::uint8_t>(k[c] + ((a * (pixel[c] - k[c])) >> 8));
            }
        }
    }
}

void TQmBitmap::ReplaceAlphaChannel(std::unique_ptr<TQmBitmap> value) {
    fAlphaChannel = std::move(value);
    if (fAlphaChannel) {
        // The adopted channel loses any channel of its own and is marked as alpha; no notification
        // is sent.
        fAlphaChannel->fAlphaChannel.reset();
        fAlphaChannel->fIsAlpha = true;
    }
}

std::unique_ptr<TQmBitmap> TQmBitmap::DetachAlphaChannel(bool createIfNotExists) {
    // An alpha image skips creation, which would throw.
    if (createIfNotExists && !fIsAlpha) {
        AlphaChannel();
    }
    if (fAlphaChannel) {
        // Cleared so the caller can use the result as an ordinary image.
        fAlphaChannel->fIsAlpha = false;
    }
    return std::move(fAlphaChannel);
}

// --- Hash ------------------------------------------------------------------------------------

std::string TQmBitmap::GetHash(TQmHashAlgorithm algorithm) const {
    TQmDigest digest(algorithm);
    // Logical rows from the last to row 0; an empty image adds no rows, only a qm8p palette.
    for (std::int32_t y = fHeight - 1; y >= 0 && !IsEmpty(); --y) {
        digest.Update(GetRow(y), static_cast<std::size_t>(fRowLen));
        FreeRow(y);
    }
    if (fPixelFormat == qm8p) {
        // The whole palette vector is hashed, not only its used entries.
        digest.Update(fRGBPalette.data(), fRGBPalette.size() * sizeof(TRGB));
    }
    return digest.FinalHex();
}

// --- Notification and parameters -------------------------------------------------------------

void TQmBitmap::Changed() {
    fModified = true;
    if (fOnChanged) {
        fOnChanged();
    }
}

void TQmBitmap::SetModified(bool modified) {
    if (modified) {
        Changed();
    } else {
        // Clearing the flag does not notify.
        fModified = false;
    }
}

}  // namespace quillmere
