/*
 * Turns a command line into TCliOptions and builds the help text. ParseCommandLine walks the
 * arguments with TArgumentReader, takes the first bare word as the command and the rest as files,
 * and handles general options itself. Run options go to ApplyRunOption, which tries its own
 * options, then the composite ones, then the settings-table rows that SettingsOfOption finds for
 * the name. Job options do not touch a job while parsing: each becomes a closure in JobEdits that
 * ApplyJobEdits later replays on a TBatchJob. RefuseContradictions checks combinations once all
 * arguments are read.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "engine/action_table.h"
#include "engine/color_text.h"
#include "engine/job_settings.h"
#include "engine/settings_table.h"
#include "io/format_registry.h"
#include "image/global_settings.h"

namespace quillmere::cli {

namespace {

using TEdit = std::function<void(TBatchJob&)>;

/// Short names of options.
constexpr std::array<std::pair<const char*, const char*>, 2> ShortOptions = {{
    {"-o", "--output-dir"},
    {"-f", "--format"},
}};

// Always returns at least one part. Empty text gives one empty string, "a,,b" gives "a", "" and
// "b", and a trailing separator gives a trailing empty part. On the last part end is npos, and
// substr clamps the length to the rest of the text.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// The separator goes only between words, and only once text is non-empty. So an empty first word
// also drops the separator before the second: {"", "b"} joined by "|" gives "b".
std::string Joined(const std::vector<std::string>& words, const std::string& separator) {
    std::string text;
    for (const std::string& word : words) {
        text += (text.empty() ? "" : separator) + word;
    }
    return text;
}

/// The words an option takes: the words of its choice flags, or the named values of its number.
std::vector<std::string> WordsOf(const std::vector<const TSetting*>& rows) {
    // Rows without Words add nothing. ArgumentValue and DefaultWord use a word's position as a row
    // index, which lines up only when each flag row of a choice group adds exactly one word.
    std::vector<std::string> words;
    for (const TSetting* row : rows) {
        if (row->Words != nullptr) {
            const std::vector<std::string> named = SplitAt(row->Words, '|');
            words.insert(words.end(), named.begin(), named.end());
        }
    }
    return words;
}

// Dereferences the lookup, so the name must exist in the settings table.
const TSetting& SettingNamed(const char* name) {
    return *FindSetting(name);
}

/// A word as the option's list spells it: letter case aside, and for a format any other
/// extension of it ("jpeg", "tiff", "ps").
std::string CanonicalWord(std::string value, const std::string& option) {
    // value is lowered in place while upper holds an upper-case copy. For -f/--format, each output
    // format's Extensions list is searched with the upper-case word, and a match returns that
    // format's OutputExtension from its second character on. Every other option gets the lowered
    // word, so its word lists must be lower case for a typed word to match.
    std::string upper = value;
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (option == "-f" || option == "--format") {
        for (const TFormatRecord* format : OutputFormatList()) {
            if (ExtensionListContains(format->Extensions, upper)) {
                return format->OutputExtension + 1;
            }
        }
    }
    return value;
}

// Returns the position of the canonical word in words. An unknown word is refused with the full
// list and the word as the user typed it.
int IndexOf(const std::vector<std::string>& words, const std::string& typed,
            const std::string& option) {
    const std::string value = CanonicalWord(typed, option);
    const auto found = std::find(words.begin(), words.end(), value);
    if (found == words.end()) {
        throw TUsageError(option + " takes one of " + Joined(words, "|") + ", not \"" + typed +
                          "\"");
    }
    return static_cast<int>(found - words.begin());
}

// Accepts an optional leading minus followed by 1 to 9 digits, so stoi cannot overflow an int.
// "+5", " 5", "-", "" and "5x" are refused. Example: "-12" gives first 1 and digits true, so
// number is -12, which is then checked against low and high.
int IntegerIn(const std::string& value, int low, int high, const std::string& option) {
    const std::size_t first = !value.empty() && value[0] == '-' ? 1 : 0;
    const bool digits = value.size() > first && value.size() - first <= 9 &&
                        std::all_of(value.begin() + static_cast<std::ptrdiff_t>(first), value.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    const int number = digits ? std::stoi(value) : low - 1;
    if (!digits || number < low || number > high) {
        throw TUsageError(option + " takes a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", not \"" + value + "\"");
    }
    return number;
}

// Thin wrapper that turns ParseColorArgument's empty result into a usage error naming the option.
TColor ColorIn(const std::string& value, const std::string& option) {
    const std::optional<TColor> color = ParseColorArgument(value);
    if (!color) {
        throw TUsageError(option + " takes #RRGGBB, a colour name such as black or white, or " +
                          "a stored colour text such as clBlack or $00BBGGRR, not \"" + value +
                          "\"");
    }
    return *color;
}

/// Border widths and custom sizes as their fields hold them: the range of the stored width, with
/// `low` for sizes that must not be 0.
std::string PixelsIn(const std::string& value, int low, const char* setting,
                     const std::string& option) {
    // Returns text because the border and size fields hold strings. It re-renders the number, so
    // "007" is stored as "7", and the upper bound is the named setting's High.
    return std::to_string(IntegerIn(value, low, SettingNamed(setting).High, option));
}

/// A text as its field accepts it: names, added strings and the separator become parts of file
/// names, so the characters that the name fields refuse are refused here too.
std::string TextIn(const std::string& value, const TSetting& setting, const std::string& option) {
    // Checks run in order: forbidden file-name characters, then digits, then length. So a value
    // that is too long and holds a bad character is reported for the character. An empty value
    // passes the digit test. The length is counted in bytes, so a multibyte UTF-8 character counts
    // more than once.
    if (setting.Text == trFileName && value.find_first_of("\"*/:<>?\\|") != std::string::npos) {
        throw TUsageError(option + " must not contain any of \" * / : < > ? \\ |");
    }
    if (setting.Text == trDigits && value.find_first_not_of("0123456789") != std::string::npos) {
        throw TUsageError(option + " takes a number made of the digits 0 to 9");
    }
    if (value.size() > static_cast<std::size_t>(setting.High)) {
        throw TUsageError(option + " takes at most " +
                          (setting.High == 1 ? std::string("one character")
                                             : std::to_string(setting.High) + " characters"));
    }
    return value;
}

/// Walks the arguments; "--opt=value" and "--opt value" are the same.
class TArgumentReader {
  public:
    // Holds the argument vector by reference, so the caller's vector must outlive the reader.
    explicit TArgumentReader(const std::vector<std::string>& arguments) : fArguments(arguments) {}

    bool AtEnd() const { return fIndex >= fArguments.size(); }
    // Only arguments that start with "--" are split, at the first '='. "--name=a=b" gives option
    // "--name" and value "a=b", while "-o=x" stays whole. The inline value is reset first so that
    // an unused one from the previous option cannot be taken by this one.
    std::string Next() {
        std::string argument = fArguments[fIndex++];
        fInlineValue.reset();
        const std::size_t equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            fInlineValue = argument.substr(equals + 1);
            argument.resize(equals);
        }
        return argument;
    }
    // Takes an inline value first, otherwise the next argument, even one that starts with '-'
    // ("--name -x" gives "-x"). The exchange clears the inline value so that a second call reads
    // the next argument instead.
    std::string Value(const std::string& option) {
        if (fInlineValue) {
            return *std::exchange(fInlineValue, std::nullopt);
        }
        if (AtEnd()) {
            throw TUsageError(option + " needs a value");
        }
        return fArguments[fIndex++];
    }
    void RefuseInlineValue(const std::string& option) const {
        if (fInlineValue) {
            throw TUsageError(option + " takes no value");
        }
    }

  private:
    const std::vector<std::string>& fArguments;
    // Index of the next argument Next or Value will consume.
    std::size_t fIndex = 0;
    // Value split off the argument Next last returned, until Value takes it.
    std::optional<std::string> fInlineValue;
};

/// The value an option's argument gives one of the option's rows (`target` says which).
TSettingValue ArgumentValue(const std::string& text, const std::string& option,
                            const std::vector<const TSetting*>& rows, const TSetting*& target) {
    // rows must not be empty. target starts as the first row; for a choice group it becomes the
    // flag whose word matched, and the value is true. A named integer gets Low plus the word's
    // index: with Low 0 and words a|b|c, "c" gives 2. Strings, curves and action names fall
    // through to TextIn.
    const TSetting& row = *rows.front();
    target = &row;
    switch (row.Type) {
        case stFlag:  // a choice group: the word picks the flag
            target = rows[static_cast<std::size_t>(IndexOf(WordsOf(rows), text, option))];
            return true;
        case stInteger:
            if (row.Words != nullptr) {
                return row.Low + IndexOf(WordsOf(rows), text, option);
            }
            return IntegerIn(text, row.Low, row.High, option);
        case stColor:
            return ColorIn(text, option);
        case stString:
        case stCurve:
        case stActionName:
            break;
    }
    return TextIn(text, row, option);
}

/// Sets a row's value, and switches on what the row's option switches on with it.
void PushTableEdit(const TSetting& target, const TSettingValue& value, std::vector<TEdit>& edits) {
    // The SwitchesOn row is looked up at parse time. The closure keeps the target row by address,
    // so that row must outlive the edit. When the edit runs, the switched row is set to true along
    // with the target.
    const TSetting* switched = target.SwitchesOn ? FindSetting(target.SwitchesOn) : nullptr;
    edits.push_back([&target, value, switched](TBatchJob& job) {
        target.Field.Set(job, value);
        if (switched != nullptr) {
            switched->Field.Set(job, TSettingValue(true));
        }
    });
}

/// An option that sets one value of the settings table. A flag option without a value turns its
/// flag away from the default (--no-enlarge, --keep, --enumerate); the others take the value
/// as the row's type, range and words say.
void TableOption(const std::string& option, const std::vector<const TSetting*>& rows,
                 TArgumentReader& reader, std::vector<TEdit>& edits) {
    // A flag row without words takes no value and is set to the opposite of its default, so a flag
    // whose default is true becomes false. std::get<bool> requires that default to be a bool.
    // Every other row reads one value through ArgumentValue, which may move target to another row
    // of the group.
    const TSetting* target = rows.front();
    if (target->Type == stFlag && target->Words == nullptr) {
        reader.RefuseInlineValue(option);
        PushTableEdit(*target, !std::get<bool>(*DefaultOf(*target)), edits);
        return;
    }
    const TSettingValue value = ArgumentValue(reader.Value(option), option, rows, target);
    PushTableEdit(*target, value, edits);
}

// Joined with ", " for messages, unlike the "|" lists of option words.
std::string ActionOptionNames() {
    std::vector<std::string> names;
    for (const TAction& action : Actions()) {
        names.push_back(action.OptionName);
    }
    return Joined(names, ", ");
}

/// The order --order gives: the named actions first, the others after them in their designed
/// relative order.
TActionOrder OrderIn(const std::string& value, const std::string& option) {
    // Names are matched against OptionName but stored as PanelName, and a repeated panel is
    // refused. An empty value or a trailing comma yields an empty name that matches no action, so
    // it is refused. The missing actions are then appended in DefaultActionOrder's order. With a
    // default order A,B,C, giving B then A yields B,A,C.
    std::vector<std::string> chosen;
    for (const std::string& name : SplitAt(value, ',')) {
        const auto found =
            std::find_if(Actions().begin(), Actions().end(),
                         [&](const TAction& action) { return name == action.OptionName; });
        if (found == Actions().end() ||
            std::find(chosen.begin(), chosen.end(), found->PanelName) != chosen.end()) {
            throw TUsageError(option + " takes each of " + ActionOptionNames() +
                              " at most once, separated by commas, not \"" + value + "\"");
        }
        chosen.push_back(found->PanelName);
    }
    for (const std::string& action : DefaultActionOrder()) {
        if (std::find(chosen.begin(), chosen.end(), action) == chosen.end()) {
            chosen.push_back(action);
        }
    }
    TActionOrder order;
    std::copy(chosen.begin(), chosen.end(), order.begin());
    return order;
}

/// The side a one-sided size leaves open ("640x", "x480") is as long as its field allows: the
/// image, fitted into that box with its aspect ratio kept, gets exactly the side given.
std::string OpenSide(const char* setting) {
    // Gives the open side the largest value its field accepts. For "640x" the box is 640 wide and
    // as tall as the height field allows, so fitting makes the width 640.
    return std::to_string(SettingNamed(setting).High);
}

/// --resize: a preset word, WIDTHxHEIGHT, one side (WIDTHx or xHEIGHT, the other from each
/// image's aspect ratio) or a percentage of each image's size (50%).
void ResizeOption(const std::string& value, const std::string& option, TCliOptions& options) {
    // Preset words are matched exactly as typed here, without CanonicalWord. "50%" is read against
    // the percent row's range. Otherwise the first 'x' splits the value: "640x480" gives 640 and
    // 480, "10x20x30" leaves "20x30" as the height, which is refused, and "x" alone is refused.
    // OneSidedResize is overwritten on every size-based --resize, so the last one decides the
    // check in RefuseContradictions.
    std::vector<TEdit>& edits = options.JobEdits;
    const std::vector<const TSetting*> presets = SettingsOfOption(option);
    const std::vector<std::string> words = WordsOf(presets);
    if (std::find(words.begin(), words.end(), value) != words.end()) {
        const TSetting* preset = nullptr;
        const TSettingValue on = ArgumentValue(value, option, presets, preset);
        PushTableEdit(*preset, on, edits);
        return;
    }
    if (!value.empty() && value.back() == '%') {
        const TSetting& row = SettingNamed("BatchResizeResolutionPercentValue");
        const std::int32_t percent =
            IntegerIn(value.substr(0, value.size() - 1), row.Low, row.High, option + " percentage");
        edits.push_back([=](TBatchJob& job) {
            job.Resize.Enabled = true;
            job.Resize.Resolution = rrPercent;
            job.Resize.Percent = percent;
        });
        return;
    }
    const std::size_t x = value.find('x');
    if (x == std::string::npos || value == "x") {
        throw TUsageError(option + " takes " + Joined(words, ", ") +
                          ", WIDTHxHEIGHT, WIDTHx, xHEIGHT or a percentage such as 50%, not \"" +
                          value + "\"");
    }
    const std::string widthText = value.substr(0, x);
    const std::string heightText = value.substr(x + 1);
    const bool oneSided = widthText.empty() || heightText.empty();
    const std::string width =
        widthText.empty() ? OpenSide("BatchResizeResolutionCustomWidth")
                          : PixelsIn(widthText, 1, "BatchResizeResolutionCustomWidth",
                                     option + " width");
    const std::string height =
        heightText.empty() ? OpenSide("BatchResizeResolutionCustomHeight")
                           : PixelsIn(heightText, 1, "BatchResizeResolutionCustomHeight",
                                      option + " height");
    options.OneSidedResize = oneSided;
    edits.push_back([=](TBatchJob& job) {
        job.Resize.Enabled = true;
        job.Resize.Resolution = rrCustom;
        job.Resize.CustomWidth = width;
        job.Resize.CustomHeight = height;
        if (oneSided) {
            // Fitted into the open box as it stands: a swapped box would give the side to the
            // other dimension.
            job.Resize.Mode = rmFit;
            job.Resize.Portrait = rpFit;
        }
    });
}

// Exactly four comma-separated parts are required. All four sides use the Top row's Low and High,
// and the widths are kept as the strings PixelsIn returns.
void CutBordersOption(const std::string& value, const std::string& option,
                      std::vector<TEdit>& edits) {
    const std::vector<std::string> parts = SplitAt(value, ',');
    const TSetting& top = SettingNamed("BatchCutBordersTop");
    if (parts.size() != 4) {
        throw TUsageError(option + " takes four widths TOP,BOTTOM,LEFT,RIGHT from " +
                          std::to_string(top.Low) + " to " + std::to_string(top.High) + ", not \"" +
                          value + "\"");
    }
    std::array<std::string, 4> widths;
    for (std::size_t i = 0; i < 4; ++i) {
        widths[i] = PixelsIn(parts[i], top.Low, top.Name, option);
    }
    edits.push_back([=](TBatchJob& job) {
        job.CutBorders.Enabled = true;
        job.CutBorders.Top = widths[0];
        job.CutBorders.Bottom = widths[1];
        job.CutBorders.Left = widths[2];
        job.CutBorders.Right = widths[3];
    });
}

// h gives index 0 (horizontal only), v gives 1 (vertical only) and hv gives 2 (both), which is how
// the two tests below set the flags.
void MirrorOption(const std::string& value, const std::string& option, std::vector<TEdit>& edits) {
    const int axis = IndexOf({"h", "v", "hv"}, value, option);
    edits.push_back([=](TBatchJob& job) {
        job.Mirror.Enabled = true;
        job.Mirror.Horizontally = axis != 1;
        job.Mirror.Vertically = axis != 0;
    });
}

// The channel is the text before '='; without '=' no points are parsed and the value is refused.
// The points are checked by setting them on a scratch curve's RGB channel, whatever channel was
// named. The channel's position in channels, rgb 0 to blue 3, is cast to TQmCurveChannel, so that
// enum's order must match the array. Each --curve adds its own edit.
void CurveOption(const std::string& value, const std::string& option, std::vector<TEdit>& edits) {
    const std::array<const char*, 4> channels = {"rgb", "red", "green", "blue"};
    const std::size_t equals = value.find('=');
    const std::string name = value.substr(0, equals);
    const auto channel = std::find(channels.begin(), channels.end(), name);
    const auto points =
        equals == std::string::npos ? std::nullopt : ParseCurvePoints(value.substr(equals + 1));
    TQmColorCurve check;
    if (channel == channels.end() || !points || !SetCurvePoints(check, qmccRGB, *points)) {
        throw TUsageError(option + " takes CHANNEL=X,Y:X,Y:... with CHANNEL rgb, red, green or " +
                          "blue and at most 30 points of levels 0 to 255, not \"" + value + "\"");
    }
    const auto index = static_cast<TQmCurveChannel>(channel - channels.begin());
    edits.push_back([=, points = *points](TBatchJob& job) {
        job.Colorcurve.Enabled = true;
        SetCurvePoints(job.Colorcurve.Curve, index, points);
    });
}

// AddStringGiven is set on the first call, so any second occurrence is refused, including a
// repeated --prefix. The text is checked against the add-string name field's rules.
void AddStringOption(const std::string& value, const std::string& option, TCliOptions& options) {
    if (std::exchange(options.AddStringGiven, true)) {
        throw TUsageError("--prefix and --suffix cannot be used together");
    }
    const std::string text = TextIn(value, SettingNamed("DestinationNewFilenameAddValue"), option);
    const bool front = option == "--prefix";
    options.JobEdits.push_back([=](TBatchJob& job) {
        job.Destination.AddStringValue = text;
        job.Destination.AddStringFront = front;
        job.Destination.SetAddString(true);
    });
}

/// The options that set more than one value, or a value in their own way.
bool ApplyCompositeOption(const std::string& option, TArgumentReader& reader,
                          TCliOptions& options) {
    // Returns false for options it does not handle, so ApplyRunOption goes on to the settings
    // table. Every option here reads a value, inline or as the next argument.
    std::vector<TEdit>& edits = options.JobEdits;
    if (option == "--resize") {
        ResizeOption(reader.Value(option), option, options);
    } else if (option == "--cut-borders") {
        CutBordersOption(reader.Value(option), option, edits);
    } else if (option == "--mirror") {
        MirrorOption(reader.Value(option), option, edits);
    } else if (option == "--curve") {
        CurveOption(reader.Value(option), option, edits);
    } else if (option == "--order") {
        const TActionOrder order = OrderIn(reader.Value(option), option);
        edits.push_back([=](TBatchJob& job) { job.ActionOrder = order; });
    } else if (option == "--prefix" || option == "--suffix") {
        AddStringOption(reader.Value(option), option, options);
    } else {
        return false;
    }
    return true;
}

// Given holds long names, because ApplyRunOption maps short ones first; "-o" is recorded as
// "--output-dir".
bool WasGiven(const TCliOptions& options, const std::string& option) {
    return std::find(options.Given.begin(), options.Given.end(), option) != options.Given.end();
}

/// Options that cannot hold together; they are refused rather than quietly passed over.
void RefuseContradictions(TCliOptions& options) {
    if (WasGiven(options, "--keep")) {
        // Keep mode writes each result over its source, under the source's name and format.
        for (const char* option : {"--format", "--colors", "--name", "--prefix", "--suffix",
                                   "--enumerate", "--separator", "--start", "--output-dir"}) {
            if (WasGiven(options, option)) {
                throw TUsageError(std::string("--keep replaces each source under its own name, "
                                              "format and folder, so ") +
                                  option + " would do nothing; leave out --keep to make new files");
            }
        }
    }
    if (options.OneSidedResize) {
        for (const char* option : {"--resize-mode", "--portrait"}) {
            if (WasGiven(options, option)) {
                throw TUsageError(std::string("--resize with one side takes the other from each "
                                              "image's aspect ratio, so ") +
                                  option + " does not apply; give WIDTHxHEIGHT for a box");
            }
        }
    }
    if (options.DryRun && !options.SaveJobFile.empty()) {
        throw TUsageError("--dry-run writes nothing, so it cannot go with --save-job");
    }
    if (options.SkipExisting) {
        if (WasGiven(options, "--overwrite") && options.Overwrite != TOverwritePolicy::Never) {
            throw TUsageError("--skip-existing keeps every existing result; it cannot go with "
                              "--overwrite ask or all");
        }
        options.Overwrite = TOverwritePolicy::Never;
    }
}

// Short names are mapped to long ones before the option is recorded in Given. The checks go
// run-level options, then composite options, then table rows, and anything left is unknown. For
// --overwrite, ask, all and never map to 0, 1 and 2 of TOverwritePolicy. Table options whose rows
// have NeedsNewFormat are also listed in FormatSettingsGiven.
void ApplyRunOption(std::string option, TArgumentReader& reader, TCliOptions& options) {
    for (const auto& [shortName, longName] : ShortOptions) {
        if (option == shortName) {
            option = longName;
        }
    }
    options.Given.push_back(option);
    if (option == "--overwrite") {
        options.Overwrite = static_cast<TOverwritePolicy>(
            IndexOf({"ask", "all", "never"}, reader.Value(option), option));
    } else if (option == "--skip-existing") {
        reader.RefuseInlineValue(option);
        options.SkipExisting = true;
    } else if (option == "--allow-same-name") {
        reader.RefuseInlineValue(option);
        options.AllowSameName = true;
    } else if (option == "--job") {
        options.JobFile = reader.Value(option);
    } else if (option == "--save-job") {
        options.SaveJobFile = reader.Value(option);
    } else if (option == "--dry-run") {
        reader.RefuseInlineValue(option);
        options.DryRun = true;
    } else if (option == "--use-settings") {
        reader.RefuseInlineValue(option);
        options.UseSettings = true;
    } else if (option == "--jobs") {
        const TSetting& row = SettingNamed("ItemsInFlight");
        options.Jobs = IntegerIn(reader.Value(option), row.Low, row.High, option);
    } else if (ApplyCompositeOption(option, reader, options)) {
        return;
    } else if (const auto rows = SettingsOfOption(option); !rows.empty()) {
        TableOption(option, rows, reader, options.JobEdits);
        if (std::any_of(rows.begin(), rows.end(),
                        [](const TSetting* row) { return row->NeedsNewFormat; })) {
            options.FormatSettingsGiven.push_back(option);
        }
    } else {
        throw TUsageError("unknown option " + option + " (see --help)");
    }
}

// Several names share a colour (cyan and aqua, magenta and fuchsia, gray and grey). DefaultWord
// reports the first one listed, and green is the half-bright 0,128,0, with lime the full one.
constexpr std::array<std::pair<const char*, TColor>, 20> CommonColors = {{
    {"black", RGBToColor(0, 0, 0)},       {"white", RGBToColor(255, 255, 255)},
    {"red", RGBToColor(255, 0, 0)},       {"green", RGBToColor(0, 128, 0)},
    {"lime", RGBToColor(0, 255, 0)},      {"blue", RGBToColor(0, 0, 255)},
    {"yellow", RGBToColor(255, 255, 0)},  {"cyan", RGBToColor(0, 255, 255)},
    {"aqua", RGBToColor(0, 255, 255)},    {"magenta", RGBToColor(255, 0, 255)},
    {"fuchsia", RGBToColor(255, 0, 255)}, {"gray", RGBToColor(128, 128, 128)},
    {"grey", RGBToColor(128, 128, 128)},  {"silver", RGBToColor(192, 192, 192)},
    {"maroon", RGBToColor(128, 0, 0)},    {"olive", RGBToColor(128, 128, 0)},
    {"navy", RGBToColor(0, 0, 128)},      {"purple", RGBToColor(128, 0, 128)},
    {"teal", RGBToColor(0, 128, 128)},    {"orange", RGBToColor(255, 165, 0)},
}};

/// An option's default as one would give it: the word of the choice that is on, the name of the
/// number, the colour's name.
std::string DefaultWord(const std::vector<const TSetting*>& rows) {
    // A choice group gives the word of the first row whose default is on; if none is on, it falls
    // through to the first row's default as text. A named integer indexes its words with the
    // default minus Low. A colour gives its CommonColors name when there is one, otherwise TextOf.
    // Every row read here must have a default, because DefaultOf is dereferenced.
    const TSetting& row = *rows.front();
    const std::vector<std::string> words = WordsOf(rows);
    if (row.Type == stFlag) {
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (std::get<bool>(*DefaultOf(*rows[i]))) {
                return words[i];
            }
        }
    }
    const TSettingValue value = *DefaultOf(row);
    if (row.Type == stInteger && !words.empty()) {
        return words[static_cast<std::size_t>(std::get<std::int32_t>(value) - row.Low)];
    }
    if (row.Type == stColor) {
        for (const auto& [name, color] : CommonColors) {
            if (color == std::get<TColor>(value)) {
                return name;
            }
        }
    }
    return TextOf(value);
}

/// Replaces the help text's fields by what the tables hold: {range:KEY}, {high:KEY},
/// {default:KEY} and {words:KEY} for an option or a stored name, {actions} for the action names,
/// {budget} for the pixel budget.
std::string FilledIn(std::string text) {
    // Keys are tried as an option first, then as a stored setting name. Fields without a colon,
    // such as {actions}, get an empty key. An unknown field name is replaced by nothing. After
    // each replacement the scan resumes past the inserted text, so filled text is never expanded
    // again. {range:KEY} for a row with Low 1 and High 100 becomes "1..100".
    std::size_t open = 0;
    while ((open = text.find('{', open)) != std::string::npos) {
        const std::size_t close = text.find('}', open);
        const std::string field = text.substr(open + 1, close - open - 1);
        const std::size_t colon = field.find(':');
        const std::string what = field.substr(0, colon);
        const std::string key = colon == std::string::npos ? "" : field.substr(colon + 1);
        std::vector<const TSetting*> rows = SettingsOfOption(key);
        if (rows.empty() && FindSetting(key) != nullptr) {
            rows.push_back(FindSetting(key));
        }
        std::string filled;
        if (what == "actions") {
            filled = ActionOptionNames();
        } else if (what == "words") {
            filled = Joined(WordsOf(rows), "|");
        } else if (what == "range") {
            filled = std::to_string(rows.front()->Low) + ".." + std::to_string(rows.front()->High);
        } else if (what == "high") {
            filled = std::to_string(rows.front()->High);
        } else if (what == "default") {
            filled = DefaultWord(rows);
        } else if (what == "budget") {
            filled = std::to_string(QmGlobalSettings().MaxImagePixels);
        }
        text.replace(open, close - open + 1, filled);
        open += filled.size();
    }
    return text;
}

}  // namespace

// The first bare word, "-" included, must be info or run, and later ones are files. "--" makes
// every later argument a file only once the command is seen; before it, "--" has no effect.
// --human is accepted only while Command is Info and run options only while it is Run, so they are
// taken after the info or run word. Help and version return at once and skip every later check,
// but earlier arguments may already have thrown. Files may be missing only when --save-job is
// given.
TCliOptions ParseCommandLine(const std::vector<std::string>& arguments) {
    TCliOptions options;
    TArgumentReader reader(arguments);
    bool filesOnly = false;
    bool commandSeen = false;
    while (!reader.AtEnd()) {
        const std::string argument = reader.Next();
        if (filesOnly || argument.empty() || argument[0] != '-' || argument == "-") {
            if (!commandSeen) {
                if (argument == "info") {
                    options.Command = TCommand::Info;
                } else if (argument == "run") {
                    options.Command = TCommand::Run;
                } else {
                    throw TUsageError("unknown command \"" + argument + "\" (use info or run)");
                }
                commandSeen = true;
            } else {
                options.Files.push_back(argument);
            }
        } else if (argument == "--") {
            filesOnly = commandSeen;
        } else if (argument == "-h" || argument == "--help") {
            options.Command = TCommand::Help;
            return options;
        } else if (argument == "--version") {
            options.Command = TCommand::Version;
            return options;
        } else if (argument == "-q" || argument == "--quiet") {
            options.Quiet = true;
        } else if (argument == "--lang") {
            options.Language = reader.Value(argument);
        } else if (argument == "--human" && options.Command == TCommand::Info) {
            options.Human = true;
        } else if (argument == "-r" || argument == "--recursive") {
            reader.RefuseInlineValue(argument);
            options.Recursive = true;
        } else if (argument == "--max-pixels") {
            options.MaxPixels = IntegerIn(reader.Value(argument), 1, 999999999, argument);
        } else if (options.Command == TCommand::Run) {
            ApplyRunOption(argument, reader, options);
        } else {
            throw TUsageError("unknown option " + argument + " (see --help)");
        }
    }
    if (!commandSeen) {
        throw TUsageError("no command given (use info or run, or --help)");
    }
    RefuseContradictions(options);
    if (options.Files.empty() && options.SaveJobFile.empty()) {
        throw TUsageError("no files given");
    }
    return options;
}

// Edits run in argument order, so a later option overrides an earlier one for the same field. They
// apply on top of whatever the job already holds, such as a loaded job file.
void ApplyJobEdits(const TCliOptions& options, TBatchJob& job) {
    for (const auto& edit : options.JobEdits) {
        edit(job);
    }
}

// Order matters: "#RRGGBB" in any hex case, then exact lower-case names, then the stored colour
// forms TextToColor reads. "#ff8000" gives rgb 0xff8000, split into 255, 128 and 0; "Black" is not
// in CommonColors and goes on to TextToColor.
std::optional<TColor> ParseColorArgument(const std::string& text) {
    if (text.size() == 7 && text[0] == '#' &&
        text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
        const unsigned long rgb = std::stoul(text.substr(1), nullptr, 16);
        return RGBToColor(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
    }
    for (const auto& [name, color] : CommonColors) {
        if (text == name) {
            return color;
        }
    }
    return TextToColor(text);
}

// The option descriptions are written for the command line; every range, default and word list
// in them comes from the settings and action tables, so the help cannot drift from what is
// accepted.
std::string HelpText() {
    // Each {range}, {high} and {default} key in the text must name an option or stored setting,
    // because those fields read the first matching row. The fields are filled in on each call.
    return FilledIn(R"(Usage: quillmere-cli info FILE...
       quillmere-cli run [OPTIONS] FILE...

Commands:
  info [--human] FILE...    one line per file: path, a tab, then width, height, pixel format,
                            file type, bits per sample, samples per pixel, dpi, alpha, images;
                            --human: format name, size in megapixels, colour depth in words
                            and file size instead
  run [OPTIONS] FILE...     convert the files in the given order

  A FILE may be a folder: its images of every readable type, in natural order of their names
  (img2 before img10), hidden files left out; other files are passed over with one line.
  -r, --recursive           folders give the images of their subfolders too; with -o the
                            results keep the subfolders under the new folder

Destination (run):
  --keep                    keep names and formats, replacing the source files
                            (otherwise new mode: at least one of the groups below)
  -o, --output-dir DIR      new folder (created with its parents when missing)
  -f, --format FMT          new format: {words:--format} (any case; jpeg, tiff too)
  --colors DEPTH            colour depth of the new format:
                            {words:--colors} (default {default:--colors})
  --quality N               JPEG, WebP, AVIF and JPEG XL quality {range:--quality} (default {default:--quality})
  --png-compression N       PNG compression {range:--png-compression} (default {default:--png-compression})
  --lossless                WebP without loss (instead of at --quality)
  --avif-speed N            AVIF encoder speed {range:--avif-speed}: 0 slowest and smallest (default {default:--avif-speed})
  --jxl-effort N            JPEG XL encoder effort {range:--jxl-effort}: 9 slowest and smallest (default {default:--jxl-effort})
  --jxl-lossless            JPEG XL without loss (instead of at --quality)
  --jxl-recode-jpeg         JPEG XL from a JPEG whose pixels nothing changes: code the pixels
                            at --quality instead of recompressing the JPEG without loss (which
                            keeps every bit: the JPEG can be rebuilt from the result)
  --name TEXT               new file name
  --prefix TEXT             add TEXT in front of the name
  --suffix TEXT             add TEXT behind the name
  --enumerate               add a running, zero-filled number
  --separator C             character before the number (default {default:--separator})
  --start N                 first number (default {default:--start})
  --allow-same-name         start even when several images get the same new name
  --overwrite ask|all|never existing destinations: ask (needs a terminal; without one
                            ask means never), overwrite all, or never overwrite
  --skip-existing           leave existing results alone without counting them as failures
                            (for runs that only add what is new)
  --dry-run                 say what would be written where and what would be replaced,
                            reading headers only; nothing is written

Output formats (run; each applies where a file of its format is written, in keep mode too):
  --tiff-compression C      {words:--tiff-compression} (default {default:--tiff-compression}: as
                            the source or uncompressed); g3 and g4 code black-and-white images
                            (others are stored uncompressed, with a warning)
  --pdf-compression C       {words:--pdf-compression} (default {default:--pdf-compression}: Group 4 for black and
                            white, colour uncompressed); jpeg at --quality
  --pdf-paper P             {words:--pdf-paper}: the page (default {default:--pdf-paper}); fit: the image's size
  --mono-dither D           {words:--mono-dither} for --colors mono (default {default:--mono-dither})
  --jpeg-progressive        progressive JPEG
  --jpeg-subsampling S      {words:--jpeg-subsampling} colour subsampling (default {default:--jpeg-subsampling}: 4:2:0)
  --strip-metadata          leave out EXIF, IPTC, XMP and comments (the colour profile stays)
  --strip-icc               leave out the colour profile too (colours converted to sRGB)
  --keep-dates              results get their source's modification time

Actions (run; giving an action's main option switches it on):
  --resize SIZE             a preset: uhd 3840x2160, fullhd 1920x1080, hd 1280x720,
                            1024 1024x768, 640 640x480 (swapped for portrait images, see
                            --portrait); or WIDTHxHEIGHT (1..{high:BatchResizeResolutionCustomWidth} each);
                            or one side, WIDTHx or xHEIGHT, the other from each image's
                            aspect ratio; or a percentage of each image's size such as 50%
                            ({range:BatchResizeResolutionPercentValue}). Smaller images are enlarged to the size unless
                            --no-enlarge is given
  --resize-mode MODE        {words:--resize-mode} for other aspect ratios (default {default:--resize-mode}):
                            fit inside the size, stretch to it, fit and fill the rest with
                            --fill-color, or cover the size and cut the overflow, centred
  --fill-color COLOR        canvas colour of fill mode (default {default:--fill-color})
  --fill-opacity N          canvas opacity {range:--fill-opacity} (default {default:--fill-opacity}); as --cut-opacity
  --portrait {words:--portrait}       portrait images: swap width and height, or fit (default {default:--portrait})
  --no-enlarge              never make an image larger (enlarging is on by default)
  --fast-resize             fast linear filter instead of Lanczos
  --fast                    where the actions begin with a reduction, decode JPEG at half size,
                            use a camera raw file's preview, render metafiles at the asked size
                            (at least 1.5 times the result, then Lanczos as usual)
  --rotate DEG              clockwise angle {range:--rotate}
  --rotate-mode {words:--rotate-mode}   crop to an upright rectangle, or fill the corners (default {default:--rotate-mode})
  --rotate-color COLOR      corner colour (default {default:--rotate-color})
  --mirror h|v|hv           mirror horizontally, vertically or both
  --sharpen-blur N          {range:--sharpen-blur}: below 0 sharpens, above 0 blurs
  --brightness N, --contrast N, --saturation N
                            {range:--brightness} each
  --cut-borders T,B,L,R     pixels to cut from top, bottom, left, right ({range:BatchCutBordersTop})
  --cut-mode {words:--cut-mode}    remove the borders, or paint them (default {default:--cut-mode})
  --cut-color COLOR         border colour of fill mode (default {default:--cut-color})
  --cut-opacity N           border opacity {range:--cut-opacity} (default {default:--cut-opacity}); below 255 an
                            image without transparency gets it (as true colour): PNG, TIFF,
                            WebP, AVIF, JPEG XL, GIF and PDF keep it, JPEG, PCX, PSD and EPS
                            show the image merged onto white, BMP leaves it out
  --curve CHANNEL=X,Y:...   colour curve points (levels 0..255) of rgb|red|green|blue;
                            repeatable
  --order NAME,...          action order from {actions};
                            names left out follow in their usual order
  COLOR is #RRGGBB, a colour name (black, white, red, ...) or clBlack, $00BBGGRR

Jobs and settings (run):
  --job FILE                start from a job file (options given here override it)
  --save-job FILE           write the job so built (given no images, only that is done)
  --use-settings            start from the stored settings and store this run's settings
                            (without it the stored settings are neither read nor changed)
  --jobs N                  images worked on at once, {range:ItemsInFlight} (default: one per processor core,
                            at most 4); results, messages and their order are the same for any N

General:
  --lang CODE               message language (de, en; default from LC_ALL, LC_MESSAGES, LANG)
  -q, --quiet               no progress and no summary; warnings are still shown
  --max-pixels N            refuse images of more than N pixels before reading them (default
                            {budget}, 16384 x 16384)
  -h, --help                this text
  --version                 the program's version

Exit status: 0 every file stored, 1 some files failed, 2 bad usage (nothing written),
130 interrupted (Ctrl-C lets the file in progress finish, or abandons it after half a
second).
)");
}

}  // namespace quillmere::cli
