#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/color.h"
#include "image/color_profile.h"
#include "image/geometry_types.h"
#include "image/params_owner.h"
#include "image/pixel_format.h"
#include "image/pixel_storage.h"
#include "platform/digest.h"

namespace quillmere {

enum TQmBitmapOrigin {
    qmboBOTTOMLEFT,  // row numbers as given
    qmboTOPLEFT      // row y is looked up as Height - 1 - y
};

/// How conversions to 1 bit reduce an image.
enum TQmDitherMethod { qmOrdered = 0, qmThreshold = 1, qmDithering = 2 };

class TQmIOParams;
/// Frees a file parameter record; defined with the record (io/io_params.cpp), so that users of
/// the bitmap need not see the whole record.
struct TQmIOParamsDeleter {
    void operator()(TQmIOParams* params) const;
};

using TQmNotifyEvent = std::function<void()>;
using TQmProgressEvent = std::function<void(int percent)>;

/// The raster image: size, pixel format, rows, palette, an optional alpha channel (a second
/// TQmBitmap of qm8g) and optional file parameters. Row 0 is the top row; every row is RowLen
/// bytes, padded to BitAlignment bits. Not thread-safe, except that threads may work on distinct
/// rows at once.
class TQmBitmap : private TQmParamsOwner {
  public:
    TQmBitmap();
    TQmBitmap(std::int32_t width, std::int32_t height, TQmPixelFormat format);
    TQmBitmap(std::int32_t width, std::int32_t height, TColor fillColor, std::uint8_t alpha);
    ~TQmBitmap();
    TQmBitmap(const TQmBitmap&) = delete;
    TQmBitmap& operator=(const TQmBitmap&) = delete;

    // --- Allocation ---------------------------------------------------------------------------
    /// Makes room for an image of that size and format; pixels are zero. False, leaving a 0 x 0
    /// image, for a non-positive size, qmnull, a size that overflows, or when neither memory nor
    /// a temporary file can be had. Keeps content and alpha channel when nothing changes.
    bool Allocate(std::int32_t width, std::int32_t height, TQmPixelFormat format);
    /// Allocates qm24RGB filled with the colour; an Alpha below 255 fills the alpha channel.
    bool Allocate(std::int32_t width, std::int32_t height, TColor fillColor, std::uint8_t alpha);
    /// Releases pixels and palette, and the alpha channel too when asked. The format stays.
    void FreeImage(bool freeAlpha);
    void Clear();
    bool IsEmpty() const;

    // --- Size and format ----------------------------------------------------------------------
    std::int32_t Width() const { return fWidth; }
    std::int32_t Height() const { return fHeight; }
    /// Change the size keeping the top-left content; new pixels are not initialised.
    void SetWidth(std::int32_t width);
    void SetHeight(std::int32_t height);
    TQmPixelFormat PixelFormat() const { return fPixelFormat; }
    std::int32_t BitCount() const { return fBitCount; }
    std::int32_t ChannelCount() const { return fChannelCount; }
    std::int64_t RowLen() const { return fRowLen; }
    std::int32_t BitAlignment() const { return fBitAlignment; }
    /// Applies to the next allocation.
    void SetBitAlignment(std::int32_t bits) { fBitAlignment = bits; }

    // --- Pixel format conversion --------------------------------------------------------------
    /// Converts the pixels to the format; an empty image only records it.
    void SetPixelFormat(TQmPixelFormat format);
    /// Writes the source's pixels, converted, into this image, which must already have the
    /// source's size and the target format; otherwise nothing happens. Formats without a rule of
    /// their own go through qm24RGB, which converts the source itself first.
    void CopyAndConvertFormat(TQmBitmap& source);
    /// True when the format is allowed (or the set empty). Otherwise, with autoConvert, converts
    /// to the nearest allowed format and answers whether it could.
    bool CheckFormat(TQmPixelFormatSet allowedFormats, bool autoConvert);

    // --- Storage ------------------------------------------------------------------------------
    TQmLocation Location() const { return fStorage.Location(); }
    const TQmPixelStorage& Storage() const { return fStorage; }
    std::int64_t MinFileSize() const { return fMinFileSize; }
    void SetMinFileSize(std::int64_t bytes) { fMinFileSize = bytes; }
    TQmBitmapOrigin Origin() const { return fOrigin; }
    void SetOrigin(TQmBitmapOrigin origin) { fOrigin = origin; }

    /// Address of the first byte of the row; valid until the storage is freed or resized.
    std::uint8_t* RowPointer(std::int32_t row) const;
    /// As RowPointer; the row stays valid until FreeRow(row).
    std::uint8_t* GetRow(std::int32_t row) const { return RowPointer(row); }
    void FreeRow(std::int32_t /*row*/) const {}
    /// RowPointer(row) + col x (BitCount div 8).
    std::uint8_t* GetSegment(std::int32_t row, std::int32_t col) const;

    // --- Copies -------------------------------------------------------------------------------
    void Assign(const TQmBitmap& source) { AssignEx(source, true); }
    /// Makes this image a copy of the source: pixels, alpha channel, palette, display range,
    /// colour profile, and Params when AssignParams and both have them.
    void AssignEx(const TQmBitmap& source, bool assignParams);
    /// Copies size, format, pixels, palette and colour profile; the alpha channel stays. An
    /// empty source changes nothing.
    void AssignImage(const TQmBitmap& source);
    /// Moves the whole image into the target without copying pixels; this image ends empty.
    void SwitchTo(TQmBitmap& target);
    void CopyPaletteTo(TQmBitmap& dest) const;

    // --- Pixels -------------------------------------------------------------------------------
    /// Sets every pixel: a level for grey and palette formats, a colour value for colour ones.
    void Fill(double value);
    /// Fill within the rectangle with inclusive corners, clipped to the image.
    void FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, double value);
    /// Whether every sample is known to be 255 (for an alpha channel: fully opaque).
    bool Full() const { return fFull; }
    void SetFull(bool full) { fFull = full; }
    /// Recomputes Full from the pixels, padding excluded.
    void SyncFull();

    // --- Palette (qm8p) -----------------------------------------------------------------------
    std::vector<TRGB>& PaletteBuffer() { return fRGBPalette; }
    const std::vector<TRGB>& PaletteBuffer() const { return fRGBPalette; }
    /// Indexes outside the palette leave `entry` unchanged.
    void GetPaletteEntry(std::int32_t index, TRGB& entry) const;
    void SetPaletteEntry(std::int32_t index, TColor color);
    std::int32_t PaletteLength() const { return static_cast<std::int32_t>(fRGBPalette.size()); }
    std::int32_t PaletteUsed() const { return fPaletteUsed; }
    void SetPaletteUsed(std::int32_t used) { fPaletteUsed = used; }

    // --- Alpha channel ------------------------------------------------------------------------
    /// The alpha channel, made (all 255) on first use; std::bad_alloc when memory runs out.
    TQmBitmap& AlphaChannel();
    bool HasAlphaChannel() const { return fAlphaChannel != nullptr; }
    /// The alpha channel, or nullptr without creating one.
    TQmBitmap* AlphaChannelOpt() const { return fAlphaChannel.get(); }
    /// With Merge on a qm24RGB image, composites it over the background first.
    void RemoveAlphaChannel(bool merge, TColor backgroundColor);
    /// Adopts `value` (may be null) as the alpha channel.
    void ReplaceAlphaChannel(std::unique_ptr<TQmBitmap> value);
    /// Hands the alpha channel to the caller; null when there is none and none was asked for.
    std::unique_ptr<TQmBitmap> DetachAlphaChannel(bool createIfNotExists);
    bool IsAlpha() const { return fIsAlpha; }

    // --- Hash ---------------------------------------------------------------------------------
    /// Digest of the rows, bottom row first, padding included, then the palette of qm8p images,
    /// as lower-case hex. Raises EQmError when the digest cannot be made.
    std::string GetHash(TQmHashAlgorithm algorithm) const;

    // --- Change notification and progress -----------------------------------------------------
    /// Sets Modified and calls OnChanged.
    void Changed();
    bool Modified() const { return fModified; }
    void SetModified(bool modified);
    void SetOnChanged(TQmNotifyEvent handler) { fOnChanged = std::move(handler); }
    const TQmProgressEvent& OnProgress() const { return fOnProgress; }
    void SetOnProgress(TQmProgressEvent handler) { fOnProgress = std::move(handler); }

    // --- Files --------------------------------------------------------------------------------
    // Defined with the load/save dispatcher (io/image_io.cpp, target quillmere_io): reading and
    // writing need the format readers and writers, which build on this class.

    /// Loads the file into this image, choosing the format by the name's extension and, with
    /// `checkUnknown`, by the content when that fails. Given `params` are used for the load and
    /// receive the file's parameters afterwards. False when the file could not be read; a file
    /// that cannot be opened raises EQmError.
    bool Read(const std::string& fileName, TQmIOParams* params, bool checkUnknown);
    /// Writes this image as the file type (0: by the name's extension). Without `params` the
    /// bit depth to write follows the pixel format. False when nothing or not all was written;
    /// a file that cannot be created raises EQmError.
    bool Write(const std::string& fileName, std::int32_t fileType, TQmIOParams* params);

    // --- Raw image block (image/bitmap_raw.cpp): the clipboard's own picture format ---------
    /// Replaces the image by the raw image block in `data` (signature "QMBITMAP_RAW"). False,
    /// with the image untouched, for another signature, a negative version, or a block that is
    /// shorter than its fields say or describes no possible image.
    bool LoadRAWFromBufferOrStream(const std::uint8_t* data, std::size_t size);
    /// The image as a raw image block, version 0.
    std::vector<std::uint8_t> SaveRAWToBufferOrStream() const;

    // --- Geometry: resampling, canvas, rotation -----------------------------------------------
    // Defined in image/resample.cpp, image/canvas.cpp and ops/rotate.cpp (quillmere_ops).

    /// Resamples to the requested size: 0 keeps a dimension, -1 derives it from the other one,
    /// other negative values mean their absolute value. MaintainAspectRatio fits the image into
    /// the box (when both are positive); ShrinkOnly resamples only when both dimensions get
    /// strictly smaller. qm8g and qm16g stay, every other format becomes qm24RGB.
    void Resample(std::int32_t newWidth, std::int32_t newHeight, TResampleFilter filterType,
                  bool maintainAspectRatio, bool shrinkOnly);
    /// Resample(round(ScaleBy x Width), round(ScaleBy x Height)); nothing for 0 or an empty image.
    void Resample(double scaleBy, TResampleFilter filterType);
    /// Makes the alpha channel (created when missing) qm8g of this image's size, resampling it
    /// bicubically when antiAlias and by nearest pixel otherwise.
    void SyncAlphaChannel(bool antiAlias);
    /// Resizes the canvas: the old content is placed by the alignments, the rest is background
    /// (as Fill takes it); an existing alpha channel gets fillAlpha there.
    void Resize(std::int32_t newWidth, std::int32_t newHeight, double backgroundValue,
                std::int32_t fillAlpha, TQmHAlign horizAlign, TQmVAlign vertAlign);
    /// Adds (positive) or removes (negative) columns and rows at each side.
    void Resize(std::int32_t addLeft, std::int32_t addTop, std::int32_t addRight,
                std::int32_t addBottom, double backgroundValue, std::int32_t fillAlpha);
    /// Mirrors the image and its alpha channel; fdNone does nothing.
    void Flip(TFlipDir dir);
    /// Turns the image and its alpha channel by a quarter or half turn, moving pixels exactly
    /// (image/exact_turns.cpp).
    void Turn(TQmTurn turn);
    /// Copies the rectangle (inclusive corners) so that its top-left lands on (dstX, dstY),
    /// filling the old place with the background first when fillSource. Clipped to the image;
    /// the alpha channel is not touched.
    void MoveRegion(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    std::int32_t dstX, std::int32_t dstY, double backgroundValue, bool fillSource);
    /// Turns the image counter-clockwise by `angle` degrees onto a canvas that holds the whole
    /// turned image; uncovered corners take the background, and the alpha channel is turned
    /// alongside with 0 there. `progress` (may be empty) gets percentages.
    void RotateEx(double angle, TQmAntialiasMode antiAliasMode, TColor backgroundColor,
                  const TQmProgressEvent& progress);

    // --- Attached information -----------------------------------------------------------------
    bool ParamsEnabled() const { return fIOParams != nullptr; }
    void SetParamsEnabled(bool enabled);
    TQmIOParams* Params() const { return fIOParams.get(); }
    std::int32_t FileType() const { return fFileType; }
    void SetFileType(std::int32_t fileType) { fFileType = fileType; }
    const std::string& Filename() const { return fFilename; }
    void SetFilename(std::string filename) { fFilename = std::move(filename); }
    TQmICC& ColorProfile() { return fColorProfile; }
    const TQmICC& ColorProfile() const { return fColorProfile; }
    TQmDitherMethod DefaultDitherMethod() const { return fDefaultDitherMethod; }
    void SetDefaultDitherMethod(TQmDitherMethod method) { fDefaultDitherMethod = method; }
    /// Display range of grey images; both 0 means none.
    double BlackValue() const { return fBlackValue; }
    double WhiteValue() const { return fWhiteValue; }
    void SetBlackValue(double value) { fBlackValue = value; }
    void SetWhiteValue(double value) { fWhiteValue = value; }

  private:
    std::int32_t OwnerWidth() const override { return fWidth; }
    std::int32_t OwnerHeight() const override { return fHeight; }
    bool OwnerIsImage() const override { return true; }

    bool AllocateStorage();
    void ResetToEmpty();
    void ResizeKeepingContent(std::int32_t width, std::int32_t height);
    std::int32_t StoredRow(std::int32_t row, std::int32_t height) const;
    void CopyRowsFrom(const TQmBitmap& source);
    std::unique_ptr<TQmBitmap> NewAlphaChannel() const;
    void MergeAlphaOver(TColor backgroundColor);
    void FillArea(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, double value);

    // The attached record is copied where it is complete (io/io_params.cpp).
    void AssignParams(const TQmIOParams& source);

    // Geometry (image/canvas.cpp): replaces pixels, palette and alpha channel by those of
    // `replacement`, keeping everything that describes the image rather than its pixels.
    void AdoptImage(TQmBitmap& replacement);

    TQmPixelStorage fStorage;
    std::vector<TRGB> fRGBPalette;
    std::int32_t fPaletteUsed = 256;
    std::unique_ptr<TQmBitmap> fAlphaChannel;
    TQmBitmapOrigin fOrigin = qmboBOTTOMLEFT;
    std::string fFilename;
    std::int32_t fFileType = 0;
    std::int32_t fWidth = 0;
    std::int32_t fHeight = 0;
    std::int32_t fBitCount = 0;
    std::int32_t fChannelCount = 0;
    std::int64_t fRowLen = 0;
    TQmPixelFormat fPixelFormat = qmnull;
    bool fIsAlpha = false;
    bool fFull = false;
    std::int64_t fMinFileSize;
    TQmDitherMethod fDefaultDitherMethod = qmThreshold;
    TQmICC fColorProfile;
    double fBlackValue = 0;
    double fWhiteValue = 0;
    std::int32_t fBitAlignment = 32;
    bool fFullReallocate = true;
    TQmNotifyEvent fOnChanged;
    TQmProgressEvent fOnProgress;
    bool fModified = false;
    std::unique_ptr<TQmIOParams, TQmIOParamsDeleter> fIOParams;
};

}  // namespace quillmere
