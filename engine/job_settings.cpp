#include "engine/job_settings.h"

#include <algorithm>
#include <charconv>

#include "engine/color_text.h"
#include "platform/error.h"
#include "platform/system_language.h"

namespace quillmere {

namespace {

const std::array<const char*, 6> ResolutionFlags = {
    "BatchResizeResolutionUHD",  "BatchResizeResolutionFullHD", "BatchResizeResolutionHDReady",
    "BatchResizeResolution1024", "BatchResizeResolution640",    "BatchResizeResolutionCustom"};
const std::array<const char*, 3> ResizeModeFlags = {"BatchResizeModeFit", "BatchResizeModeStretch",
                                                    "BatchResizeModeFill"};
// Table order: the switch first, so that a file with both flags set ends in fit mode.
const std::array<const char*, 2> PortraitFlags = {"BatchResizePortraitSwitch",
                                                  "BatchResizePortraitFit"};
const std::array<const char*, 4> BorderWidths = {"BatchCutBordersTop", "BatchCutBordersBottom",
                                                 "BatchCutBordersLeft", "BatchCutBordersRight"};
const std::array<const char*, 4> CurveKeys = {"BatchColorcurveRGB", "BatchColorcurveRed",
                                              "BatchColorcurveGreen", "BatchColorcurveBlue"};

std::string PosName(int position) {
    return "Pos" + std::to_string(position);
}

bool IsActionName(const std::string& name) {
    const TActionOrder designed = DefaultActionOrder();
    return std::find(designed.begin(), designed.end(), name) != designed.end();
}

/// Applies a group of flags that stands for a set of choices: each true flag selects its choice,
/// the last one read wins, and with none true the choice stays.
template <typename TChoice, std::size_t N>
void ReadChoice(const TSettingsStore& store, const std::array<const char*, N>& flags,
                const std::array<TChoice, N>& choices, TChoice& choice) {
    for (std::size_t i = 0; i < N; ++i) {
        if (store.ReadFlag(flags[i]).value_or(false)) {
            choice = choices[i];
        }
    }
}

template <std::size_t N>
void WriteChoice(TSettingsStore& store, const std::array<const char*, N>& flags,
                 std::size_t chosen) {
    for (std::size_t i = 0; i < N; ++i) {
        store.WriteFlag(flags[i], i == chosen);
    }
}

template <typename T>
void ReadInto(const std::optional<T>& value, T& target) {
    if (value) {
        target = *value;
    }
}

/// Integer values shown in text fields (custom size, border widths) come back as decimal text.
void ReadIntegerText(const TSettingsStore& store, const char* name, std::string& target) {
    if (const std::optional<std::int32_t> value = store.ReadInteger(name)) {
        target = std::to_string(*value);
    }
}

std::optional<std::int32_t> IntegerOf(const std::string& text) {
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

void ReadResize(const TSettingsStore& store, TResizeSettings& resize) {
    ReadChoice(
        store, ResolutionFlags,
        std::array<TResizeResolution, 6>{rrUHD, rrFullHD, rrHDReady, rr1024, rr640, rrCustom},
        resize.Resolution);
    ReadIntegerText(store, "BatchResizeResolutionCustomWidth", resize.CustomWidth);
    ReadIntegerText(store, "BatchResizeResolutionCustomHeight", resize.CustomHeight);
    ReadInto(store.ReadFlag("BatchResizeOptionsUpsampling"), resize.Upsampling);
    ReadInto(store.ReadFlag("BatchResizeOptionsBicubic"), resize.Bicubic);
    ReadChoice(store, ResizeModeFlags, std::array<TResizeMode, 3>{rmFit, rmStretch, rmFill},
               resize.Mode);
    ReadInto(store.ReadColor("BatchResizeModeFillColor"), resize.FillColor);
    ReadInto(store.ReadInteger("BatchResizeModeFillOpacity"), resize.FillOpacity);
    ReadChoice(store, PortraitFlags, std::array<TResizePortrait, 2>{rpSwitch, rpFit},
               resize.Portrait);
}

void ReadOtherActions(const TSettingsStore& store, TBatchJob& job) {
    std::array<std::string*, 4> widths = {&job.CutBorders.Top, &job.CutBorders.Bottom,
                                          &job.CutBorders.Left, &job.CutBorders.Right};
    for (std::size_t i = 0; i < widths.size(); ++i) {
        ReadIntegerText(store, BorderWidths[i], *widths[i]);
    }
    ReadChoice(store, std::array<const char*, 2>{"BatchCutBordersRemove", "BatchCutBordersFill"},
               std::array<TCutBordersMode, 2>{cbRemove, cbFill}, job.CutBorders.Mode);
    ReadInto(store.ReadColor("BatchCutBordersFillColor"), job.CutBorders.FillColor);
    ReadInto(store.ReadInteger("BatchCutBordersFillOpacity"), job.CutBorders.FillOpacity);
    ReadInto(store.ReadInteger("BatchRotateDegrees"), job.Rotate.Degrees);
    ReadChoice(store, std::array<const char*, 2>{"BatchRotateAdjust", "BatchRotateFill"},
               std::array<TRotateMode, 2>{rmAdjust, rmFillBorders}, job.Rotate.Mode);
    ReadInto(store.ReadColor("BatchRotateFillColor"), job.Rotate.FillColor);
    ReadInto(store.ReadFlag("BatchMirrorHorizontally"), job.Mirror.Horizontally);
    ReadInto(store.ReadFlag("BatchMirrorVertically"), job.Mirror.Vertically);
    ReadInto(store.ReadInteger("BatchSharpenBlur"), job.SharpenBlur.Strength);
}

void ReadDestination(const TSettingsStore& store, TDestinationSettings& d) {
    bool keep = d.KeepMode;
    ReadChoice(store, std::array<const char*, 2>{"DestinationOld", "DestinationNew"},
               std::array<bool, 2>{true, false}, keep);
    d.KeepMode = keep;
    // The name group and its options are tied; setting them in the table's order ends in the
    // options as stored and the group on exactly when one of them is.
    if (const auto on = store.ReadFlag("DestinationNewFilename")) {
        d.SetNewFilename(*on);
    }
    if (const auto on = store.ReadFlag("DestinationNewFilenameNew")) {
        d.SetNewName(*on);
    }
    ReadInto(store.ReadString("DestinationNewFilenameNewValue"), d.NewNameValue);
    if (const auto on = store.ReadFlag("DestinationNewFilenameAdd")) {
        d.SetAddString(*on);
    }
    ReadInto(store.ReadString("DestinationNewFilenameAddValue"), d.AddStringValue);
    bool front = d.AddStringFront;
    ReadChoice(store,
               std::array<const char*, 2>{"DestinationNewFilenameAddFront",
                                          "DestinationNewFilenameAddBack"},
               std::array<bool, 2>{true, false}, front);
    d.AddStringFront = front;
    if (const auto on = store.ReadFlag("DestinationNewFilenameEnumerate")) {
        d.SetEnumerate(*on);
    }
    ReadInto(store.ReadString("DestinationNewFilenameEnumerateSeparator"), d.EnumerateSeparator);
    ReadInto(store.ReadString("DestinationNewFilenameEnumerateStart"), d.EnumerateStart);
    ReadInto(store.ReadFlag("DestinationNewExtension"), d.NewExtension);
    ReadInto(store.ReadInteger("DestinationNewExtensionFormat"), d.FormatIndex);
    std::int32_t colors = d.Colors;
    ReadInto(store.ReadInteger("DestinationNewExtensionColors"), colors);
    if (colors >= cdStandard && colors <= cdMonochrome) {
        d.Colors = static_cast<TColorDepth>(colors);
    }
    ReadInto(store.ReadInteger("DestinationNewExtensionQuality"), d.JPEGQuality);
    ReadInto(store.ReadInteger("DestinationNewExtensionPNGCompression"), d.PNGCompression);
    ReadInto(store.ReadFlag("DestinationNewFolder"), d.NewFolder);
    ReadInto(store.ReadString("DestinationNewFolderNewValue"), d.NewFolderValue);
}

std::vector<TSettingDefinition> BuildSettingDefinitions() {
    std::vector<TSettingDefinition> list = {
        {"Language", stString, ""},     {"FormTop", stInteger, ""},    {"FormLeft", stInteger, ""},
        {"FormWidth", stInteger, ""},   {"FormHeight", stInteger, ""}, {"FolderAuto", stString, ""},
        {"FolderManual", stString, ""}, {"FormatsAll", stFlag, "1"},
    };
    for (const char* name : TFormatFilter::Names) {
        list.push_back({name, stFlag, "1"});
    }
    static const std::array<std::string, 25> positions = [] {
        std::array<std::string, 25> names;
        for (int n = 1; n <= 25; ++n) {
            names[n - 1] = PosName(n);
        }
        return names;
    }();
    for (const std::string& name : positions) {
        list.push_back({name.c_str(), stString, ""});
    }
    const std::vector<TSettingDefinition> rest = {
        {"BatchResizeResolutionUHD", stFlag, "1"},
        {"BatchResizeResolutionFullHD", stFlag, "0"},
        {"BatchResizeResolutionHDReady", stFlag, "0"},
        {"BatchResizeResolution1024", stFlag, "0"},
        {"BatchResizeResolution640", stFlag, "0"},
        {"BatchResizeResolutionCustom", stFlag, "0"},
        {"BatchResizeResolutionCustomWidth", stInteger, "320", 0, 99999},
        {"BatchResizeResolutionCustomHeight", stInteger, "240", 0, 99999},
        {"BatchResizeOptionsUpsampling", stFlag, "1"},
        {"BatchResizeOptionsBicubic", stFlag, "1"},
        {"BatchResizeModeFit", stFlag, "1"},
        {"BatchResizeModeStretch", stFlag, "0"},
        {"BatchResizeModeFill", stFlag, "0"},
        {"BatchResizeModeFillColor", stColor, "clBlack"},
        {"BatchResizeModeFillOpacity", stInteger, "255", 0, 255},
        {"BatchResizePortraitSwitch", stFlag, "1"},
        {"BatchResizePortraitFit", stFlag, "0"},
        {"BatchCutBordersTop", stInteger, "0", 0, 99999},
        {"BatchCutBordersBottom", stInteger, "0", 0, 99999},
        {"BatchCutBordersLeft", stInteger, "0", 0, 99999},
        {"BatchCutBordersRight", stInteger, "0", 0, 99999},
        {"BatchCutBordersRemove", stFlag, "1"},
        {"BatchCutBordersFill", stFlag, "0"},
        {"BatchCutBordersFillColor", stColor, "clBlack"},
        {"BatchCutBordersFillOpacity", stInteger, "255", 0, 255},
        {"BatchRotateDegrees", stInteger, "0", -359, 359},
        {"BatchRotateAdjust", stFlag, "1"},
        {"BatchRotateFill", stFlag, "0"},
        {"BatchRotateFillColor", stColor, "clBlack"},
        {"BatchMirrorHorizontally", stFlag, "0"},
        {"BatchMirrorVertically", stFlag, "0"},
        {"BatchSharpenBlur", stInteger, "0", -100, 100},
        {"DestinationOld", stFlag, "0"},
        {"DestinationNew", stFlag, "1"},
        {"DestinationNewFilename", stFlag, "0"},
        {"DestinationNewFilenameNew", stFlag, "0"},
        {"DestinationNewFilenameNewValue", stString, "neu"},
        {"DestinationNewFilenameAdd", stFlag, "0"},
        {"DestinationNewFilenameAddValue", stString, "neu_"},
        {"DestinationNewFilenameAddFront", stFlag, "1"},
        {"DestinationNewFilenameAddBack", stFlag, "0"},
        {"DestinationNewFilenameEnumerate", stFlag, "0"},
        {"DestinationNewFilenameEnumerateSeparator", stString, "_"},
        {"DestinationNewFilenameEnumerateStart", stString, "1"},
        {"DestinationNewExtension", stFlag, "0"},
        {"DestinationNewExtensionFormat", stInteger, "2", 0, 8},
        {"DestinationNewExtensionColors", stInteger, "0", 0, 4},
        {"DestinationNewExtensionQuality", stInteger, "100", 0, 100},
        {"DestinationNewExtensionPNGCompression", stInteger, "5", 0, 9},
        {"DestinationNewFolder", stFlag, "0"},
        // The home folder stands for an absent value on this system.
        {"DestinationNewFolderNewValue", stString, ""},
    };
    list.insert(list.end(), rest.begin(), rest.end());
    return list;
}

const TSettingDefinition* FindDefinition(const std::vector<TSettingDefinition>& list,
                                         const std::string& name) {
    for (const TSettingDefinition& definition : list) {
        const std::string known = definition.Name;
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return &definition;
        }
    }
    return nullptr;
}

bool HoldsType(const TSettingsStore& store, const std::string& name, TSettingType type) {
    switch (type) {
        case stString:
            return true;
        case stInteger:
        case stFlag:
            return store.ReadInteger(name).has_value();
        case stColor:
            return store.ReadColor(name).has_value();
    }
    return false;
}

const char* ActionSwitchKey(const std::string& action) {
    if (action == ActionRotate) {
        return "BatchRotateOn";
    }
    if (action == ActionColorcurve) {
        return "BatchColorcurveOn";
    }
    if (action == ActionAdjustBCS) {
        return "BatchAdjustBCSOn";
    }
    if (action == ActionCutBorders) {
        return "BatchCutBordersOn";
    }
    if (action == ActionResize) {
        return "BatchResizeOn";
    }
    if (action == ActionMirror) {
        return "BatchMirrorOn";
    }
    return "BatchSharpenBlurOn";
}

bool& ActionSwitch(TBatchJob& job, const std::string& action) {
    if (action == ActionRotate) {
        return job.Rotate.Enabled;
    }
    if (action == ActionColorcurve) {
        return job.Colorcurve.Enabled;
    }
    if (action == ActionAdjustBCS) {
        return job.AdjustBCS.Enabled;
    }
    if (action == ActionCutBorders) {
        return job.CutBorders.Enabled;
    }
    if (action == ActionResize) {
        return job.Resize.Enabled;
    }
    if (action == ActionMirror) {
        return job.Mirror.Enabled;
    }
    return job.SharpenBlur.Enabled;
}

}  // namespace

const std::vector<TSettingDefinition>& SettingDefinitions() {
    static const std::vector<TSettingDefinition> list = BuildSettingDefinitions();
    return list;
}

const std::vector<TSettingDefinition>& JobFileDefinitions() {
    static const std::vector<TSettingDefinition> list = {
        {"BatchRotateOn", stFlag, "0"},
        {"BatchColorcurveOn", stFlag, "0"},
        {"BatchAdjustBCSOn", stFlag, "0"},
        {"BatchCutBordersOn", stFlag, "0"},
        {"BatchResizeOn", stFlag, "0"},
        {"BatchMirrorOn", stFlag, "0"},
        {"BatchSharpenBlurOn", stFlag, "0"},
        {"BatchBrightness", stInteger, "0", -100, 100},
        {"BatchContrast", stInteger, "0", -100, 100},
        {"BatchSaturation", stInteger, "0", -100, 100},
        {"BatchColorcurveRGB", stString, "0,0:255,255"},
        {"BatchColorcurveRed", stString, "0,0:255,255"},
        {"BatchColorcurveGreen", stString, "0,0:255,255"},
        {"BatchColorcurveBlue", stString, "0,0:255,255"},
    };
    return list;
}

std::string ReadLanguage(const TSettingsStore& store) {
    return store.ReadString("Language").value_or(SystemDefaultLanguage());
}

void WriteLanguage(TSettingsStore& store, const std::string& code) {
    store.WriteString("Language", code);
}

TWindowPlacement ReadWindowPlacement(const TSettingsStore& store) {
    return {store.ReadInteger("FormTop"), store.ReadInteger("FormLeft"),
            store.ReadInteger("FormWidth"), store.ReadInteger("FormHeight")};
}

void WriteWindowPlacement(TSettingsStore& store, std::int32_t top, std::int32_t left,
                          std::int32_t width, std::int32_t height) {
    const TSettingsStore::TUpdateScope oneWrite(store);
    store.WriteInteger("FormTop", top);
    store.WriteInteger("FormLeft", left);
    store.WriteInteger("FormWidth", width);
    store.WriteInteger("FormHeight", height);
}

TFormatFilter ReadFormatFilter(const TSettingsStore& store) {
    TFormatFilter filter;
    ReadInto(store.ReadFlag("FormatsAll"), filter.All);
    for (std::size_t i = 0; i < filter.Formats.size(); ++i) {
        ReadInto(store.ReadFlag(TFormatFilter::Names[i]), filter.Formats[i]);
    }
    return filter;
}

void WriteFolderImport(TSettingsStore& store, const TFormatFilter& filter,
                       const std::string& folder) {
    const TSettingsStore::TUpdateScope oneWrite(store);
    store.WriteString("FolderAuto", folder);
    store.WriteFlag("FormatsAll", filter.All);
    for (std::size_t i = 0; i < filter.Formats.size(); ++i) {
        store.WriteFlag(TFormatFilter::Names[i], filter.Formats[i]);
    }
}

std::optional<std::string> ReadFolder(const TSettingsStore& store, const std::string& name) {
    return store.ReadString(name);
}

void WriteFolderManual(TSettingsStore& store, const std::string& folder) {
    store.WriteString("FolderManual", folder);
}

void ReadActionOrder(const TSettingsStore& store, TActionOrder& order) {
    for (int n = 1; n <= 25; ++n) {
        const std::optional<std::string> name = store.ReadString(PosName(n));
        if (!name) {
            continue;
        }
        if (!IsActionName(*name)) {
            return;
        }
        // The panel moves to position n; positions past the last one put it at the end.
        auto current = std::find(order.begin(), order.end(), *name);
        const auto target = order.begin() + std::min<std::ptrdiff_t>(n - 1, std::ssize(order) - 1);
        if (current < target) {
            std::rotate(current, current + 1, target + 1);
        } else {
            std::rotate(target, current, current + 1);
        }
    }
}

void ReadJobSettings(const TSettingsStore& store, TBatchJob& job) {
    ReadActionOrder(store, job.ActionOrder);
    ReadDestination(store, job.Destination);
    ReadResize(store, job.Resize);
    ReadOtherActions(store, job);
}

void WriteActionSettings(TSettingsStore& store, const TBatchJob& job) {
    const TSettingsStore::TUpdateScope oneWrite(store);
    const TResizeSettings& resize = job.Resize;
    WriteChoice(store, ResolutionFlags, resize.Resolution);
    if (const auto width = IntegerOf(resize.CustomWidth)) {
        store.WriteInteger("BatchResizeResolutionCustomWidth", *width);
        // The height field resets itself to its default when it is left invalid.
        store.WriteInteger("BatchResizeResolutionCustomHeight",
                           IntegerOf(resize.CustomHeight).value_or(240));
    }
    store.WriteFlag("BatchResizeOptionsUpsampling", resize.Upsampling);
    store.WriteFlag("BatchResizeOptionsBicubic", resize.Bicubic);
    WriteChoice(store, ResizeModeFlags, resize.Mode);
    store.WriteColor("BatchResizeModeFillColor", resize.FillColor);
    store.WriteInteger("BatchResizeModeFillOpacity", resize.FillOpacity);
    store.WriteFlag("BatchResizePortraitSwitch", resize.Portrait == rpSwitch);
    store.WriteFlag("BatchResizePortraitFit", resize.Portrait == rpFit);

    const TCutBordersSettings& cut = job.CutBorders;
    const std::array<const std::string*, 4> widths = {&cut.Top, &cut.Bottom, &cut.Left, &cut.Right};
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const std::optional<std::int32_t> width = IntegerOf(*widths[i]);
        if (!width) {
            break;
        }
        store.WriteInteger(BorderWidths[i], *width);
    }
    store.WriteFlag("BatchCutBordersRemove", cut.Mode == cbRemove);
    store.WriteFlag("BatchCutBordersFill", cut.Mode == cbFill);
    store.WriteColor("BatchCutBordersFillColor", cut.FillColor);
    store.WriteInteger("BatchCutBordersFillOpacity", cut.FillOpacity);

    store.WriteInteger("BatchRotateDegrees", job.Rotate.Degrees);
    store.WriteFlag("BatchRotateAdjust", job.Rotate.Mode == rmAdjust);
    store.WriteFlag("BatchRotateFill", job.Rotate.Mode == rmFillBorders);
    store.WriteColor("BatchRotateFillColor", job.Rotate.FillColor);
    store.WriteFlag("BatchMirrorHorizontally", job.Mirror.Horizontally);
    store.WriteFlag("BatchMirrorVertically", job.Mirror.Vertically);
    store.WriteInteger("BatchSharpenBlur", job.SharpenBlur.Strength);
}

void WriteDestinationSettings(TSettingsStore& store, const TDestinationSettings& d) {
    const TSettingsStore::TUpdateScope oneWrite(store);
    store.WriteFlag("DestinationOld", d.KeepMode);
    store.WriteFlag("DestinationNew", !d.KeepMode);
    store.WriteFlag("DestinationNewFilename", d.NewFilename());
    store.WriteFlag("DestinationNewFilenameNew", d.NewName());
    store.WriteString("DestinationNewFilenameNewValue", d.NewNameValue);
    store.WriteFlag("DestinationNewFilenameAdd", d.AddString());
    store.WriteString("DestinationNewFilenameAddValue", d.AddStringValue);
    store.WriteFlag("DestinationNewFilenameAddFront", d.AddStringFront);
    store.WriteFlag("DestinationNewFilenameAddBack", !d.AddStringFront);
    store.WriteFlag("DestinationNewFilenameEnumerate", d.Enumerate());
    store.WriteString("DestinationNewFilenameEnumerateSeparator", d.EnumerateSeparator);
    store.WriteString("DestinationNewFilenameEnumerateStart", d.EnumerateStart);
    store.WriteFlag("DestinationNewExtension", d.NewExtension);
    store.WriteInteger("DestinationNewExtensionFormat", d.FormatIndex);
    store.WriteInteger("DestinationNewExtensionColors", d.Colors);
    store.WriteInteger("DestinationNewExtensionQuality", d.JPEGQuality);
    store.WriteInteger("DestinationNewExtensionPNGCompression", d.PNGCompression);
    store.WriteFlag("DestinationNewFolder", d.NewFolder);
    store.WriteString("DestinationNewFolderNewValue", d.NewFolderValue);
}

void WriteActionPosition(TSettingsStore& store, int position, const std::string& action) {
    store.WriteString(PosName(position), action);
}

std::optional<std::string> JobFileProblem(const TSettingsStore& file) {
    for (const auto& [name, value] : file.Values()) {
        const TSettingDefinition* definition = FindDefinition(SettingDefinitions(), name);
        if (definition == nullptr) {
            definition = FindDefinition(JobFileDefinitions(), name);
        }
        if (definition == nullptr) {
            return "unknown key " + name;
        }
        if (!HoldsType(file, name, definition->Type)) {
            static const char* const typeNames[] = {"a text", "a whole number", "0 or 1",
                                                    "a colour"};
            return name + " must be " + typeNames[definition->Type] + ", not \"" + value + "\"";
        }
        const std::optional<std::int32_t> number = file.ReadInteger(name);
        if (definition->Type == stInteger &&
            (*number < definition->Low || *number > definition->High)) {
            return name + " must be from " + std::to_string(definition->Low) + " to " +
                   std::to_string(definition->High) + ", not " + value;
        }
        if (std::string(definition->Name).starts_with("Pos") && !IsActionName(value)) {
            return name + " must name an action panel such as " + ActionRotate + ", not \"" +
                   value + "\"";
        }
        if (std::string(definition->Name).starts_with("BatchColorcurve") &&
            definition->Type == stString && !ParseCurvePoints(value)) {
            return name + " must be points X,Y:X,Y:... with levels 0 to 255, not \"" + value + "\"";
        }
    }
    return std::nullopt;
}

void ReadJobFile(const TSettingsStore& file, TBatchJob& job) {
    ReadJobSettings(file, job);
    for (const std::string& action : DefaultActionOrder()) {
        ReadInto(file.ReadFlag(ActionSwitchKey(action)), ActionSwitch(job, action));
    }
    ReadInto(file.ReadInteger("BatchBrightness"), job.AdjustBCS.Brightness);
    ReadInto(file.ReadInteger("BatchContrast"), job.AdjustBCS.Contrast);
    ReadInto(file.ReadInteger("BatchSaturation"), job.AdjustBCS.Saturation);
    for (std::size_t channel = 0; channel < CurveKeys.size(); ++channel) {
        const std::optional<std::string> text = file.ReadString(CurveKeys[channel]);
        if (!text) {
            continue;
        }
        const auto points = ParseCurvePoints(*text);
        if (!points || !SetCurvePoints(*job.Colorcurve.Curve, static_cast<TQmCurveChannel>(channel),
                                       *points)) {
            throw EQmError(std::string(CurveKeys[channel]) + ": \"" + *text +
                           "\" is not a curve of at most 32 points");
        }
    }
}

TSettingsStore JobFileOf(const TBatchJob& job) {
    TSettingsStore file;
    for (std::size_t p = 0; p < job.ActionOrder.size(); ++p) {
        WriteActionPosition(file, static_cast<int>(p) + 1, job.ActionOrder[p]);
    }
    for (const std::string& action : DefaultActionOrder()) {
        file.WriteFlag(ActionSwitchKey(action), job.ActionEnabled(action));
    }
    WriteActionSettings(file, job);
    file.WriteInteger("BatchBrightness", job.AdjustBCS.Brightness);
    file.WriteInteger("BatchContrast", job.AdjustBCS.Contrast);
    file.WriteInteger("BatchSaturation", job.AdjustBCS.Saturation);
    for (std::size_t channel = 0; channel < CurveKeys.size(); ++channel) {
        file.WriteString(
            CurveKeys[channel],
            CurvePointsText(*job.Colorcurve.Curve, static_cast<TQmCurveChannel>(channel)));
    }
    WriteDestinationSettings(file, job.Destination);
    return file;
}

std::optional<std::vector<TQmCurvePoint>> ParseCurvePoints(const std::string& text) {
    std::vector<TQmCurvePoint> points;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(':', start), text.size());
        const std::string point = text.substr(start, end - start);
        const std::size_t comma = point.find(',');
        if (comma == std::string::npos) {
            return std::nullopt;
        }
        const auto x = IntegerOf(point.substr(0, comma));
        const auto y = IntegerOf(point.substr(comma + 1));
        if (!x || !y || *x < 0 || *x > 255 || *y < 0 || *y > 255) {
            return std::nullopt;
        }
        points.push_back({*x, *y});
        start = end + 1;
    }
    return points;
}

bool SetCurvePoints(TQmColorCurve& curve, TQmCurveChannel channel,
                    const std::vector<TQmCurvePoint>& points) {
    const TQmCurveChannel current = curve.Channel();
    curve.ResetChannelCurve(channel);
    curve.SetChannel(channel);
    bool accepted = true;
    for (const TQmCurvePoint& point : points) {
        accepted = accepted && curve.AddCurvePoint(point) >= 0;
    }
    curve.SetChannel(current);
    return accepted;
}

std::string CurvePointsText(const TQmColorCurve& curve, TQmCurveChannel channel) {
    std::string text;
    for (std::int32_t i = 0; i < curve.GetCurvePointCount(channel); ++i) {
        const TQmCurvePoint point = curve.GetCurvePoint(channel, i);
        text += (i == 0 ? "" : ":") + std::to_string(point.X) + ',' + std::to_string(point.Y);
    }
    return text;
}

}  // namespace quillmere
