#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/action_table.h"
#include "image/bitmap.h"
#include "image/color.h"
#include "io/writer_settings.h"
#include "ops/color_curve.h"

namespace quillmere {

/// Where the items of a job came from; the numbers are stored with the settings.
enum TSourceType { stNone = 0, stManual = 1, stFolder = 2, stClipboard = 3 };

/// One image of a job: a file, or an image captured from the clipboard and held in memory.
struct TSourceItem {
    std::string FileName;
    /// The held picture. Nobody changes it once it is held, so every copy of the job shares it
    /// instead of copying its pixels; a run works on a copy of its own.
    std::shared_ptr<const TQmBitmap> Image;
    /// The folder, relative to the new folder, that the result goes to: an image found in a
    /// subfolder of a folder given as input keeps that subfolder. Empty for the new folder itself.
    std::string Subfolder;

    static TSourceItem File(std::string path, std::string subfolder = {}) {
        return TSourceItem{std::move(path), nullptr, std::move(subfolder)};
    }
    static TSourceItem Held(std::shared_ptr<const TQmBitmap> image) {
        return TSourceItem{{}, std::move(image), {}};
    }
    bool IsClipboard() const { return Image != nullptr; }
};

/// The panel names of the seven actions; they also name the actions in the settings store.
inline constexpr const char* ActionRotate = "ElAdvancedPanelBatchRotate";
inline constexpr const char* ActionColorcurve = "ElAdvancedPanelBatchColorcurve";
inline constexpr const char* ActionAdjustBCS = "ElAdvancedPanelBatchAdjustBCS";
inline constexpr const char* ActionCutBorders = "ElAdvancedPanelBatchCutBorders";
inline constexpr const char* ActionResize = "ElAdvancedPanelBatchResize";
inline constexpr const char* ActionMirror = "ElAdvancedPanelBatchMirror";
inline constexpr const char* ActionSharpenBlur = "ElAdvancedPanelBatchSharpenBlur";

using TActionOrder = std::array<std::string, ActionCount>;

/// The default order: rotate, colour curve, brightness/contrast/saturation, cut borders, resize,
/// mirror, sharpen/blur.
TActionOrder DefaultActionOrder();

/// The size a resized image gets: a preset box, a custom box, or (added after the designed
/// choices) a percentage of each image's own size.
enum TResizeResolution { rrUHD, rrFullHD, rrHDReady, rr1024, rr640, rrCustom, rrPercent };
/// How an image of another aspect ratio meets the box: fitted inside it, stretched to it, fitted
/// and centred on a canvas of the box's size, or (added after the designed modes) scaled to cover
/// the box with the overflow cut off, centred.
enum TResizeMode { rmFit, rmStretch, rmFill, rmCover };
enum TResizePortrait { rpFit, rpSwitch };

struct TResizeSettings {
    bool Enabled = false;
    TResizeResolution Resolution = rrUHD;
    std::string CustomWidth = "320";
    std::string CustomHeight = "240";
    /// The percentage of rrPercent.
    std::int32_t Percent = 50;
    TResizeMode Mode = rmFit;
    TColor FillColor = 0;
    std::int32_t FillOpacity = 255;
    TResizePortrait Portrait = rpSwitch;
    bool Upsampling = true;
    bool Bicubic = true;
    /// Fast mode: where the actions begin with this reduction, the reader decodes a smaller
    /// image (at least 1.5 times the result) instead of the whole one; see
    /// engine/shrink_on_load.h.
    bool ShrinkOnLoad = false;
};

struct TColorCurveSettings {
    bool Enabled = false;
    /// The curves of the four channels as the user shaped them; identity by default.
    TQmColorCurve Curve;
};

struct TAdjustBCSSettings {
    bool Enabled = false;
    std::int32_t Brightness = 0;
    std::int32_t Contrast = 0;
    std::int32_t Saturation = 0;
};

enum TCutBordersMode { cbRemove, cbFill };

struct TCutBordersSettings {
    bool Enabled = false;
    std::string Top = "0";
    std::string Bottom = "0";
    std::string Left = "0";
    std::string Right = "0";
    TCutBordersMode Mode = cbRemove;
    TColor FillColor = 0;
    std::int32_t FillOpacity = 255;
};

enum TRotateMode { rmAdjust, rmFillBorders };

struct TRotateSettings {
    bool Enabled = false;
    std::int32_t Degrees = 0;
    TRotateMode Mode = rmAdjust;
    TColor FillColor = 0;
};

struct TMirrorSettings {
    bool Enabled = false;
    bool Horizontally = false;
    bool Vertically = false;
};

struct TSharpenBlurSettings {
    bool Enabled = false;
    std::int32_t Strength = 0;
};

/// Colour depth of new-format output, by its index in the list.
enum TColorDepth { cdStandard = 0, cdTrueColor, cd256Colors, cd16Colors, cdMonochrome };

/// The destination settings. The new-name group switch and its three options are tied: the
/// group is on exactly when at least one option is on, and switching the group on with no
/// option on switches the new-name option on. The writers' own settings (quality, compression
/// and the options of single formats) are the base part, handed as a whole to the format's record.
class TDestinationSettings : public TWriterSettings {
  public:
    /// Keep mode replaces the sources; new mode uses the three groups below.
    bool KeepMode = false;

    bool NewFilename() const { return fNewFilename; }
    bool NewName() const { return fNewName; }
    bool AddString() const { return fAddString; }
    bool Enumerate() const { return fEnumerate; }
    void SetNewFilename(bool on);
    void SetNewName(bool on);
    void SetAddString(bool on);
    void SetEnumerate(bool on);

    std::string NewNameValue = "neu";
    std::string AddStringValue = "neu_";
    bool AddStringFront = true;
    /// At most one character.
    std::string EnumerateSeparator = "_";
    /// Decimal text of at most 10 digits.
    std::string EnumerateStart = "1";

    bool NewExtension = false;
    /// The place of the new format in the output list (io/format_registry.h); stored.
    std::int32_t FormatIndex = 2;
    TColorDepth Colors = cdStandard;
    /// Black-and-white output: 0 threshold at the mean grey (as designed), 1 ordered, 2 error
    /// diffusion.
    std::int32_t MonoDither = 0;
    /// Leave out EXIF, IPTC, XMP and comments; the colour profile stays unless StripICC.
    bool StripMetadata = false;
    /// Leave out the colour profile, the colours converted to sRGB first.
    bool StripICC = false;
    /// Results get their source's modification time.
    bool KeepDates = false;
    /// Keep mode writes JPEG files with JPEGQuality, PNG files with PNGCompression, instead of
    /// the quality the source was made with and the default compression.
    bool KeepModeJPEGQuality = false;
    bool KeepModePNGCompression = false;

    bool NewFolder = false;
    /// The new folder; by default the user's home folder (a relative text is taken from the
    /// current folder).
    std::string NewFolderValue = DefaultNewFolder();

    static std::string DefaultNewFolder();

  private:
    void SyncGroupWithOptions();

    bool fNewFilename = false;
    bool fNewName = false;
    bool fAddString = false;
    bool fEnumerate = false;
};

/// The job record: what to convert, how, and where to.
///
/// A job is a value. Whoever works on it on another thread (a run, an estimate) takes a copy,
/// `TBatchJob copy = job;`, and the window goes on editing its own: the settings are copied
/// whole, the items' held pictures are shared and never changed.
struct TBatchJob {
    TSourceType CurrentSourceType = stNone;
    std::vector<TSourceItem> Items;
    TActionOrder ActionOrder = DefaultActionOrder();

    TRotateSettings Rotate;
    TColorCurveSettings Colorcurve;
    TAdjustBCSSettings AdjustBCS;
    TCutBordersSettings CutBorders;
    TResizeSettings Resize;
    TMirrorSettings Mirror;
    TSharpenBlurSettings SharpenBlur;

    TDestinationSettings Destination;

    /// Whether the action of that panel name is switched on.
    bool ActionEnabled(const std::string& action) const;
};

}  // namespace quillmere
