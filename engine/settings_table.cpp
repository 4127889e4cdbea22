/*
 * Builds the one table of setting rows that ties each stored name to its type, group, job field,
 * range, text rule and command-line option, and converts and checks values against it.
 * BuildSettings joins window rows, the 25 order positions, action rows and destination rows in
 * that order, and Settings builds the table once on first use. FindSetting matches names without
 * regard to case, and SettingsOfOption gathers every row behind one option. ValueOfText, InRange,
 * TextOf and DefaultOf move values between stored text and typed form. Where several rows write
 * one job field, their order decides the outcome when they are read in table order.
 */
#include "engine/settings_table.h"

#include <algorithm>
#include <array>

#include "engine/action_table.h"
#include "engine/batch_job.h"
#include "engine/color_text.h"
#include "engine/job_fields.h"
#include "engine/job_settings.h"
#include "engine/settings_store.h"
#include "io/format_registry.h"

namespace quillmere {

namespace {

using fields::ChoiceFlag;
using fields::EnumNumber;
using fields::NumberText;
using fields::Plain;
using fields::TiedFlag;

/// A channel's curve as its points' text; false when the curve cannot hold the points.
template <TQmCurveChannel Channel>
constexpr TJobField CurveOf() {
    // The getter always yields a value: the channel's points, written as text by CurvePointsText.
    return {[](const TBatchJob& job) -> std::optional<TSettingValue> {
                return TSettingValue(CurvePointsText(job.Colorcurve.Curve, Channel));
            },
            [](TBatchJob& job, const TSettingValue& value) {
                // The setter parses the text again, as curve values stay strings. It reports false
                // both for text that is not points and for points SetCurvePoints refuses;
                // std::get<std::string> relies on the value holding a string, which ValueOfText
                // gives for curve rows.
                const auto points = ParseCurvePoints(std::get<std::string>(value));
                return points && SetCurvePoints(job.Colorcurve.Curve, Channel, *points);
            }};
}

// This is the High of the cut-border rows and of the custom width and height rows.
constexpr std::int32_t MaxPixels = 99999;  // the size and width fields take five digits

// Member pointers that name job groups, passed to the field templates (Plain, ChoiceFlag,
// NumberText, TiedFlag) to keep the rows short; D does the same for the destination settings type.
constexpr auto Resize = &TBatchJob::Resize;
constexpr auto CutBorders = &TBatchJob::CutBorders;
constexpr auto Rotate = &TBatchJob::Rotate;
constexpr auto Destination = &TBatchJob::Destination;
using D = TDestinationSettings;

// Window rows have no Field, so DefaultOf takes their values from their Default text, such as "1"
// for the format filter flags.
std::vector<TSetting> WindowRows() {
    // The stored names of the window's own state: language, position and size, two folder texts
    // and the format filters.
    std::vector<TSetting> rows = {
        {.Name = "Language", .Type = stString, .Group = sgWindow},
        {.Name = "FormTop", .Type = stInteger, .Group = sgWindow},
        {.Name = "FormLeft", .Type = stInteger, .Group = sgWindow},
        {.Name = "FormWidth", .Type = stInteger, .Group = sgWindow},
        {.Name = "FormHeight", .Type = stInteger, .Group = sgWindow},
        {.Name = "FolderAuto", .Type = stString, .Group = sgWindow},
        {.Name = "FolderManual", .Type = stString, .Group = sgWindow},
        {.Name = "FormatsAll", .Type = stFlag, .Group = sgWindow, .Default = "1"},
    };
    // One flag per TFormatFilter name, each on by default, placed after FormatsAll.
    for (const char* name : TFormatFilter::Names) {
        rows.push_back({.Name = name, .Type = stFlag, .Group = sgWindow, .Default = "1"});
    }
    rows.push_back({.Name = "ManualThumbnailSize", .Type = stInteger, .Group = sgWindow});
    // Absent or outside its range: one per processor core, at most 4.
    rows.push_back(
        {.Name = "ItemsInFlight", .Type = stInteger, .Group = sgWindow, .Low = 1, .High = 16});
    return rows;
}

/// Pos1 to Pos25: start-up reads 25 positions, the runner writes the seven in use.
std::vector<TSetting> OrderRows() {
    // The names live in a static array because each row keeps only a char pointer into them;
    // strings local to this call would be gone by the time the table is used.
    static const std::array<std::string, 25> names = [] {
        std::array<std::string, 25> list;
        // n from 0 to 24 gives Pos1 up to Pos25.
        for (std::size_t n = 0; n < list.size(); ++n) {
            list[n] = "Pos" + std::to_string(n + 1);
        }
        return list;
    }();
    std::vector<TSetting> rows;
    for (std::size_t n = 0; n < names.size(); ++n) {
        // Positions below ActionCount default to the panel name of the action at that place in the
        // action table; later positions default to an empty text.
        const char* designed = n < ActionCount ? Actions()[n].PanelName : "";
        rows.push_back({.Name = names[n].c_str(),
                        .Type = stActionName,
                        .Group = sgOrder,
                        .Default = designed});
    }
    return rows;
}

// The switch row of an action takes its name and job field from the action table, and its group is
// sgJob, unlike most value rows around it.
TSetting SwitchRow(TActionKind kind) {
    const TAction& action = ActionOf(kind);
    return {.Name = action.SwitchKey, .Type = stFlag, .Group = sgJob, .Field = action.Switch};
}

/// The action values, panel by panel in the designed order, each after its action's switch.
std::vector<TSetting> ActionRows() {
    // Each action's rows follow its switch row, and value rows with SwitchesOn name a switch, as
    // BatchBrightness names BatchAdjustBCSOn. Rows that share an option and an enum field through
    // ChoiceFlag differ only in their word: --resize-mode with fit, stretch, fill or cover sets
    // TResizeSettings::Mode. Some rows carry no option: custom and percent resolution, the curves,
    // mirroring and the border sizes. Custom height uses wrDefaultIfInvalid, while custom width
    // and the four border sizes use wrStopsRun.
    return {
        SwitchRow(TActionKind::Rotate),
        {.Name = "BatchRotateDegrees",
         .Type = stInteger,
         .Group = sgAction,
         .Field = Plain<Rotate, &TRotateSettings::Degrees>(),
         .Low = -359,
         .High = 359,
         .Option = "--rotate",
         .SwitchesOn = "BatchRotateOn"},
        {.Name = "BatchRotateAdjust",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Rotate, &TRotateSettings::Mode, rmAdjust>(),
         .Option = "--rotate-mode",
         .Words = "crop"},
        {.Name = "BatchRotateFill",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Rotate, &TRotateSettings::Mode, rmFillBorders>(),
         .Option = "--rotate-mode",
         .Words = "fill"},
        {.Name = "BatchRotateFillColor",
         .Type = stColor,
         .Group = sgAction,
         .Field = Plain<Rotate, &TRotateSettings::FillColor>(),
         .Option = "--rotate-color"},

        SwitchRow(TActionKind::Colorcurve),
        {.Name = "BatchColorcurveRGB",
         .Type = stCurve,
         .Group = sgJob,
         .Field = CurveOf<qmccRGB>()},
        {.Name = "BatchColorcurveRed",
         .Type = stCurve,
         .Group = sgJob,
         .Field = CurveOf<qmccRed>()},
        {.Name = "BatchColorcurveGreen",
         .Type = stCurve,
         .Group = sgJob,
         .Field = CurveOf<qmccGreen>()},
        {.Name = "BatchColorcurveBlue",
         .Type = stCurve,
         .Group = sgJob,
         .Field = CurveOf<qmccBlue>()},

        SwitchRow(TActionKind::AdjustBCS),
        {.Name = "BatchBrightness",
         .Type = stInteger,
         .Group = sgJob,
         .Field = Plain<&TBatchJob::AdjustBCS, &TAdjustBCSSettings::Brightness>(),
         .Low = -100,
         .High = 100,
         .Option = "--brightness",
         .SwitchesOn = "BatchAdjustBCSOn"},
        {.Name = "BatchContrast",
         .Type = stInteger,
         .Group = sgJob,
         .Field = Plain<&TBatchJob::AdjustBCS, &TAdjustBCSSettings::Contrast>(),
         .Low = -100,
         .High = 100,
         .Option = "--contrast",
         .SwitchesOn = "BatchAdjustBCSOn"},
        {.Name = "BatchSaturation",
         .Type = stInteger,
         .Group = sgJob,
         .Field = Plain<&TBatchJob::AdjustBCS, &TAdjustBCSSettings::Saturation>(),
         .Low = -100,
         .High = 100,
         .Option = "--saturation",
         .SwitchesOn = "BatchAdjustBCSOn"},

        SwitchRow(TActionKind::CutBorders),
        {.Name = "BatchCutBordersTop",
         .Type = stInteger,
         .Group = sgAction,
         .Field = NumberText<CutBorders, &TCutBordersSettings::Top>(),
         .Low = 0,
         .High = MaxPixels,
         .Rule = wrStopsRun},
        {.Name = "BatchCutBordersBottom",
         .Type = stInteger,
         .Group = sgAction,
         .Field = NumberText<CutBorders, &TCutBordersSettings::Bottom>(),
         .Low = 0,
         .High = MaxPixels,
         .Rule = wrStopsRun},
        {.Name = "BatchCutBordersLeft",
         .Type = stInteger,
         .Group = sgAction,
         .Field = NumberText<CutBorders, &TCutBordersSettings::Left>(),
         .Low = 0,
         .High = MaxPixels,
         .Rule = wrStopsRun},
        {.Name = "BatchCutBordersRight",
         .Type = stInteger,
         .Group = sgAction,
         .Field = NumberText<CutBorders, &TCutBordersSettings::Right>(),
         .Low = 0,
         .High = MaxPixels,
         .Rule = wrStopsRun},
        {.Name = "BatchCutBordersRemove",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<CutBorders, &TCutBordersSettings::Mode, cbRemove>(),
         .Option = "--cut-mode",
         .Words = "remove"},
        {.Name = "BatchCutBordersFill",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<CutBorders, &TCutBordersSettings::Mode, cbFill>(),
         .Option = "--cut-mode",
         .Words = "fill"},
        {.Name = "BatchCutBordersFillColor",
         .Type = stColor,
         .Group = sgAction,
         .Field = Plain<CutBorders, &TCutBordersSettings::FillColor>(),
         .Option = "--cut-color"},
        {.Name = "BatchCutBordersFillOpacity",
         .Type = stInteger,
         .Group = sgAction,
         .Field = Plain<CutBorders, &TCutBordersSettings::FillOpacity>(),
         .Low = 0,
         .High = 255,
         .Option = "--cut-opacity"},

        SwitchRow(TActionKind::Resize),
        {.Name = "BatchResizeResolutionUHD",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Resolution, rrUHD>(),
         .Option = "--resize",
         .Words = "uhd",
         .SwitchesOn = "BatchResizeOn"},
        {.Name = "BatchResizeResolutionFullHD",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Resolution, rrFullHD>(),
         .Option = "--resize",
         .Words = "fullhd",
         .SwitchesOn = "BatchResizeOn"},
        {.Name = "BatchResizeResolutionHDReady",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Resolution, rrHDReady>(),
         .Option = "--resize",
         .Words = "hd",
         .SwitchesOn = "BatchResizeOn"},
        {.Name = "BatchResizeResolution1024",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Resolution, rr1024>(),
         .Option = "--resize",
         .Words = "1024",
         .SwitchesOn = "BatchResizeOn"},
        {.Name = "BatchResizeResolution640",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Resolution, rr640>(),
         .Option = "--resize",
         .Words = "640",
         .SwitchesOn = "BatchResizeOn"},
        {.Name = "BatchResizeResolutionCustom",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Resolution, rrCustom>()},
        {.Name = "BatchResizeResolutionPercent",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Resolution, rrPercent>()},
        {.Name = "BatchResizeResolutionPercentValue",
         .Type = stInteger,
         .Group = sgAction,
         .Field = Plain<Resize, &TResizeSettings::Percent>(),
         .Low = 1,
         .High = 1000},
        {.Name = "BatchResizeResolutionCustomWidth",
         .Type = stInteger,
         .Group = sgAction,
         .Field = NumberText<Resize, &TResizeSettings::CustomWidth>(),
         .Low = 0,
         .High = MaxPixels,
         .Rule = wrStopsRun},
        {.Name = "BatchResizeResolutionCustomHeight",
         .Type = stInteger,
         .Group = sgAction,
         .Field = NumberText<Resize, &TResizeSettings::CustomHeight>(),
         .Low = 0,
         .High = MaxPixels,
         .Rule = wrDefaultIfInvalid},
        {.Name = "BatchResizeOptionsUpsampling",
         .Type = stFlag,
         .Group = sgAction,
         .Field = Plain<Resize, &TResizeSettings::Upsampling>(),
         .Option = "--no-enlarge"},
        {.Name = "BatchResizeOptionsBicubic",
         .Type = stFlag,
         .Group = sgAction,
         .Field = Plain<Resize, &TResizeSettings::Bicubic>(),
         .Option = "--fast-resize"},
        {.Name = "BatchResizeOptionsShrinkOnLoad",
         .Type = stFlag,
         .Group = sgAction,
         .Field = Plain<Resize, &TResizeSettings::ShrinkOnLoad>(),
         .Option = "--fast"},
        {.Name = "BatchResizeModeFit",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Mode, rmFit>(),
         .Option = "--resize-mode",
         .Words = "fit"},
        {.Name = "BatchResizeModeStretch",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Mode, rmStretch>(),
         .Option = "--resize-mode",
         .Words = "stretch"},
        {.Name = "BatchResizeModeFill",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Mode, rmFill>(),
         .Option = "--resize-mode",
         .Words = "fill"},
        {.Name = "BatchResizeModeCover",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Mode, rmCover>(),
         .Option = "--resize-mode",
         .Words = "cover"},
        {.Name = "BatchResizeModeFillColor",
         .Type = stColor,
         .Group = sgAction,
         .Field = Plain<Resize, &TResizeSettings::FillColor>(),
         .Option = "--fill-color"},
        {.Name = "BatchResizeModeFillOpacity",
         .Type = stInteger,
         .Group = sgAction,
         .Field = Plain<Resize, &TResizeSettings::FillOpacity>(),
         .Low = 0,
         .High = 255,
         .Option = "--fill-opacity"},
        // The switch first, so that a file with both flags set ends in fit mode.
        {.Name = "BatchResizePortraitSwitch",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Portrait, rpSwitch>(),
         .Option = "--portrait",
         .Words = "swap"},
        {.Name = "BatchResizePortraitFit",
         .Type = stFlag,
         .Group = sgAction,
         .Field = ChoiceFlag<Resize, &TResizeSettings::Portrait, rpFit>(),
         .Option = "--portrait",
         .Words = "fit"},

        SwitchRow(TActionKind::Mirror),
        {.Name = "BatchMirrorHorizontally",
         .Type = stFlag,
         .Group = sgAction,
         .Field = Plain<&TBatchJob::Mirror, &TMirrorSettings::Horizontally>()},
        {.Name = "BatchMirrorVertically",
         .Type = stFlag,
         .Group = sgAction,
         .Field = Plain<&TBatchJob::Mirror, &TMirrorSettings::Vertically>()},

        SwitchRow(TActionKind::SharpenBlur),
        {.Name = "BatchSharpenBlur",
         .Type = stInteger,
         .Group = sgAction,
         .Field = Plain<&TBatchJob::SharpenBlur, &TSharpenBlurSettings::Strength>(),
         .Low = -100,
         .High = 100,
         .Option = "--sharpen-blur",
         .SwitchesOn = "BatchSharpenBlurOn"},
    };
}

/// The destination values. The name group and its options are tied; reading them in this order
/// ends in the options as stored and the group on exactly when one of them is.
std::vector<TSetting> DestinationRows() {
    // DestinationOld and DestinationNew both write KeepMode, one as true and one as false.
    // TiedFlag rows go through a getter and setter pair instead of a field. NeedsNewFormat marks
    // the rows from DestinationNewExtensionColors to DestinationNewExtensionJXLRecodeJPEG. For the
    // TIFF, PDF, paper, dither and subsampling rows, the Words list holds one word per value from
    // Low to High; TIFF, for example, has eight words for 0 to 7. The dither words follow
    // MonoDitherMethod: 1 ordered, 2 diffusion, the rest threshold. The format row's High comes
    // from the output format list when the table is built.
    return {
        {.Name = "DestinationOld",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = ChoiceFlag<Destination, &D::KeepMode, true>(),
         .Option = "--keep"},
        {.Name = "DestinationNew",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = ChoiceFlag<Destination, &D::KeepMode, false>()},
        {.Name = "DestinationNewFilename",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = TiedFlag<Destination, &D::NewFilename, &D::SetNewFilename>()},
        {.Name = "DestinationNewFilenameNew",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = TiedFlag<Destination, &D::NewName, &D::SetNewName>()},
        {.Name = "DestinationNewFilenameNewValue",
         .Type = stString,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::NewNameValue>(),
         .Text = trFileName,
         .Option = "--name",
         .SwitchesOn = "DestinationNewFilenameNew"},
        {.Name = "DestinationNewFilenameAdd",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = TiedFlag<Destination, &D::AddString, &D::SetAddString>()},
        {.Name = "DestinationNewFilenameAddValue",
         .Type = stString,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::AddStringValue>(),
         .Text = trFileName},
        {.Name = "DestinationNewFilenameAddFront",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = ChoiceFlag<Destination, &D::AddStringFront, true>()},
        {.Name = "DestinationNewFilenameAddBack",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = ChoiceFlag<Destination, &D::AddStringFront, false>()},
        {.Name = "DestinationNewFilenameEnumerate",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = TiedFlag<Destination, &D::Enumerate, &D::SetEnumerate>(),
         .Option = "--enumerate"},
        {.Name = "DestinationNewFilenameEnumerateSeparator",
         .Type = stString,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::EnumerateSeparator>(),
         .High = 1,
         .Text = trFileName,
         .Option = "--separator"},
        // Whether the number fits is for the start checks to say.
        {.Name = "DestinationNewFilenameEnumerateStart",
         .Type = stString,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::EnumerateStart>(),
         .Text = trDigits,
         .Option = "--start"},
        {.Name = "DestinationNewExtension",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::NewExtension>()},
        {.Name = "DestinationNewExtensionFormat",
         .Type = stInteger,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::FormatIndex>(),
         .Low = 0,
         .High = static_cast<std::int32_t>(OutputFormatList().size()) - 1,
         .Option = "--format",
         .Words = OutputFormatWords().c_str(),
         .SwitchesOn = "DestinationNewExtension"},
        {.Name = "DestinationNewExtensionColors",
         .Type = stInteger,
         .Group = sgDestination,
         .Field = EnumNumber<Destination, &D::Colors>(),
         .Low = cdStandard,
         .High = cdMonochrome,
         .Option = "--colors",
         .Words = "standard|truecolor|256|16|mono",
         .NeedsNewFormat = true},
        {.Name = "DestinationNewExtensionQuality",
         .Type = stInteger,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::JPEGQuality>(),
         .Low = 0,
         .High = 100,
         .Option = "--quality",
         .NeedsNewFormat = true},
        {.Name = "DestinationNewExtensionPNGCompression",
         .Type = stInteger,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::PNGCompression>(),
         .Low = 0,
         .High = 9,
         .Option = "--png-compression",
         .NeedsNewFormat = true},
        {.Name = "DestinationNewExtensionWebPLossless",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::WebPLossless>(),
         .Option = "--lossless",
         .NeedsNewFormat = true},
        {.Name = "DestinationNewExtensionAVIFSpeed",
         .Type = stInteger,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::AVIFSpeed>(),
         .Low = 0,
         .High = 9,
         .Option = "--avif-speed",
         .NeedsNewFormat = true},
        {.Name = "DestinationNewExtensionJXLEffort",
         .Type = stInteger,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::JXLEffort>(),
         .Low = 1,
         .High = 9,
         .Option = "--jxl-effort",
         .NeedsNewFormat = true},
        {.Name = "DestinationNewExtensionJXLLossless",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::JXLLossless>(),
         .Option = "--jxl-lossless",
         .NeedsNewFormat = true},
        {.Name = "DestinationNewExtensionJXLRecodeJPEG",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::JXLRecodeJPEG>(),
         .Option = "--jxl-recode-jpeg",
         .NeedsNewFormat = true},
        // Options of single formats, kept with the other destination settings.
        {.Name = "DestinationTIFFCompression",
         .Type = stInteger,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::TIFFCompression>(),
         .Low = 0,
         .High = 7,
         .Option = "--tiff-compression",
         .Words = "auto|none|lzw|deflate|packbits|jpeg|g3|g4"},
        {.Name = "DestinationPDFCompression",
         .Type = stInteger,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::PDFCompression>(),
         .Low = 0,
         .High = 4,
         .Option = "--pdf-compression",
         .Words = "auto|none|lzw|jpeg|g4"},
        {.Name = "DestinationPDFPaper",
         .Type = stInteger,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::PDFPaper>(),
         .Low = 0,
         .High = 2,
         .Option = "--pdf-paper",
         .Words = "a4|letter|fit"},
        {.Name = "DestinationMonoDither",
         .Type = stInteger,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::MonoDither>(),
         .Low = 0,
         .High = 2,
         .Option = "--mono-dither",
         .Words = "threshold|ordered|diffusion"},
        {.Name = "DestinationJPEGProgressive",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::JPEGProgressive>(),
         .Option = "--jpeg-progressive"},
        {.Name = "DestinationJPEGSubsampling",
         .Type = stInteger,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::JPEGSubsampling>(),
         .Low = 0,
         .High = 3,
         .Option = "--jpeg-subsampling",
         .Words = "auto|444|422|420"},
        {.Name = "DestinationStripMetadata",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::StripMetadata>(),
         .Option = "--strip-metadata"},
        {.Name = "DestinationStripICC",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::StripICC>(),
         .Option = "--strip-icc"},
        {.Name = "DestinationKeepDates",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::KeepDates>(),
         .Option = "--keep-dates"},
        {.Name = "DestinationNewFolder",
         .Type = stFlag,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::NewFolder>()},
        {.Name = "DestinationNewFolderNewValue",
         .Type = stString,
         .Group = sgDestination,
         .Field = Plain<Destination, &D::NewFolderValue>(),
         .Option = "--output-dir",
         .SwitchesOn = "DestinationNewFolder"},
    };
}

// A name that appeared in two parts would be found in the earlier part, as FindSetting takes the
// first match.
std::vector<TSetting> BuildSettings() {
    std::vector<TSetting> rows = WindowRows();
    for (const auto& part : {OrderRows(), ActionRows(), DestinationRows()}) {
        rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
}

// The size test comes first, because the three-iterator std::equal would read past the end of a
// shorter b; letters fold with std::tolower on each byte.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

const std::vector<TSetting>& Settings() {
    // A function-local static is built on the first call and initialised once even when first
    // calls run at the same time. The const table never changes afterwards, so row pointers from
    // FindSetting and SettingsOfOption stay valid.
    static const std::vector<TSetting> rows = BuildSettings();
    return rows;
}

// A linear search in table order: "formtop" finds FormTop, and an unknown name gives nullptr.
const TSetting* FindSetting(std::string_view name) {
    const std::vector<TSetting>& rows = Settings();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const TSetting& row) { return SameName(row.Name, name); });
    // The pointer points into the table Settings keeps, so it outlives this call.
    return found == rows.end() ? nullptr : &*found;
}

// Options are compared exactly, letter case included. One option can give several rows in table
// order: "--resize" gives the five resolution rows uhd, fullhd, hd, 1024 and 640, and "--portrait"
// gives two.
std::vector<const TSetting*> SettingsOfOption(std::string_view option) {
    std::vector<const TSetting*> rows;
    for (const TSetting& row : Settings()) {
        // Rows without an option are skipped before the comparison, which reads the option's
        // characters through its pointer.
        if (row.Option != nullptr && option == row.Option) {
            rows.push_back(&row);
        }
    }
    return rows;
}

// Turns stored text into the value of the row's type without checking its range, which InRange
// does separately.
std::optional<TSettingValue> ValueOfText(const TSetting& setting, const std::string& text) {
    switch (setting.Type) {
        case stString:
            return TSettingValue(text);
        case stInteger:
            // Text such as "12px" or " 5" fails here, and the whole value becomes nothing rather
            // than a partial number.
            if (const auto number = DecimalInteger(text)) {
                return TSettingValue(*number);
            }
            return std::nullopt;
        case stFlag:
            // A flag accepts any 32-bit integer, non-zero meaning on: "2" gives true, while "yes"
            // gives nothing.
            if (const auto number = DecimalInteger(text)) {
                return TSettingValue(*number != 0);
            }
            return std::nullopt;
        case stColor:
            // A colour text that TextToColor refuses gives nothing, not a default colour.
            if (const auto color = TextToColor(text)) {
                return TSettingValue(*color);
            }
            return std::nullopt;
        case stCurve:
            // Curve text stays text once it parses; the job setter in CurveOf parses it again.
            return ParseCurvePoints(text) ? std::optional(TSettingValue(text)) : std::nullopt;
        case stActionName:
            // The text itself is kept, not the action found, so TextOf writes back exactly what
            // was read.
            return FindAction(text) != nullptr ? std::optional(TSettingValue(text)) : std::nullopt;
    }
    // Reached only for a type the switch does not list.
    return std::nullopt;
}

// Only integers are range-checked; flags, colours and strings always pass, so the separator row's
// High of 1 plays no part here. Example: brightness 150 against High 100 fails.
bool InRange(const TSetting& setting, const TSettingValue& value) {
    const auto* number = std::get_if<std::int32_t>(&value);
    return number == nullptr || (*number >= setting.Low && *number <= setting.High);
}

// The reverse of ValueOfText: integers in decimal, flags as "1" or "0", colours by ColorToText,
// and text values, curves and action names included, as they are.
std::string TextOf(const TSettingValue& value) {
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? "1" : "0";
    }
    if (const auto* color = std::get_if<TColor>(&value)) {
        return ColorToText(*color);
    }
    // stString, stCurve and stActionName values from ValueOfText are all strings, and they land
    // here.
    return std::get<std::string>(value);
}

std::optional<TSettingValue> DefaultOf(const TSetting& setting) {
    if (setting.Field) {
        // Rows with a job field take the value a default-constructed TBatchJob holds, so the job's
        // initial values are the defaults. The row's Default text matters only for rows without a
        // field, such as FormatsAll and the order positions.
        return setting.Field.Get(TBatchJob());
    }
    // The Default text goes through the same parsing as stored text, so a Default that fails to
    // parse gives nothing.
    return ValueOfText(setting, setting.Default);
}

// Phrases saying what a value of each type has to be, written without a subject; the action-name
// phrase gives ActionRotate as its example.
std::string TypeDescription(TSettingType type) {
    switch (type) {
        case stString:
            return "be a text";
        case stInteger:
            return "be a whole number";
        case stFlag:
            return "be 0 or 1";
        case stColor:
            return "be a colour";
        case stCurve:
            return "be points X,Y:X,Y:... with levels 0 to 255";
        case stActionName:
            return std::string("name an action panel such as ") + ActionRotate;
    }
    // Reached only for a type the switch does not list.
    return "be a text";
}

}  // namespace quillmere
