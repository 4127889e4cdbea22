#include "cli/cli_options.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/color_text.h"
#include "engine/job_settings.h"
#include "engine/output_naming.h"

namespace quillmere::cli {

namespace {

constexpr std::array<const char*, 9> FormatNames = {"pdf", "gif", "jpg", "pcx", "psd",
                                                    "png", "eps", "tif", "bmp"};
constexpr std::array<const char*, 5> ColorNames = {"standard", "truecolor", "256", "16", "mono"};

template <std::size_t N>
int IndexOf(const std::array<const char*, N>& names, const std::string& value,
            const std::string& option) {
    const auto found = std::find(names.begin(), names.end(), value);
    if (found == names.end()) {
        std::string known;
        for (const char* name : names) {
            known += (known.empty() ? "" : "|") + std::string(name);
        }
        throw TUsageError(option + " takes one of " + known + ", not \"" + value + "\"");
    }
    return static_cast<int>(found - names.begin());
}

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

TColor ColorIn(const std::string& value, const std::string& option) {
    const std::optional<TColor> color = ParseColorArgument(value);
    if (!color) {
        throw TUsageError(option + " takes #RRGGBB, a colour name such as black or white, or " +
                          "a stored colour text such as clBlack or $00BBGGRR, not \"" + value +
                          "\"");
    }
    return *color;
}

/// Border widths and custom sizes as their fields hold them: at most 5 digits.
std::string PixelsIn(const std::string& value, int low, const std::string& option) {
    return std::to_string(IntegerIn(value, low, 99999, option));
}

/// Names, added strings and the separator become parts of file names: the characters that the
/// name fields refuse are refused here too.
std::string NamePart(const std::string& value, const std::string& option) {
    if (value.find_first_of("\"*/:<>?\\|") != std::string::npos) {
        throw TUsageError(option + " must not contain any of \" * / : < > ? \\ |");
    }
    return value;
}

/// Walks the arguments; "--opt=value" and "--opt value" are the same.
class TArgumentReader {
  public:
    explicit TArgumentReader(const std::vector<std::string>& arguments) : fArguments(arguments) {}

    bool AtEnd() const { return fIndex >= fArguments.size(); }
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
    std::size_t fIndex = 0;
    std::optional<std::string> fInlineValue;
};

struct TActionOptionName {
    const char* Name;
    const char* Action;
};
constexpr std::array<TActionOptionName, 7> ActionOptionNames = {{
    {"rotate", ActionRotate},
    {"curve", ActionColorcurve},
    {"bcs", ActionAdjustBCS},
    {"borders", ActionCutBorders},
    {"resize", ActionResize},
    {"mirror", ActionMirror},
    {"sharpen", ActionSharpenBlur},
}};

/// The order --order gives: the named actions first, the others after them in their designed
/// relative order.
TActionOrder OrderIn(const std::string& value, const std::string& option) {
    std::vector<std::string> chosen;
    for (const std::string& name : SplitAt(value, ',')) {
        const auto found =
            std::find_if(ActionOptionNames.begin(), ActionOptionNames.end(),
                         [&](const TActionOptionName& entry) { return name == entry.Name; });
        if (found == ActionOptionNames.end() ||
            std::find(chosen.begin(), chosen.end(), found->Action) != chosen.end()) {
            throw TUsageError(option +
                              " takes each of rotate, curve, bcs, borders, resize, mirror, "
                              "sharpen at most once, separated by commas, not \"" +
                              value + "\"");
        }
        chosen.push_back(found->Action);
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

using TEdit = std::function<void(TBatchJob&)>;

void ResizeOption(const std::string& value, const std::string& option, std::vector<TEdit>& edits) {
    const std::array<const char*, 5> presets = {"uhd", "fullhd", "hd", "1024", "640"};
    const auto preset = std::find(presets.begin(), presets.end(), value);
    if (preset != presets.end()) {
        const auto resolution = static_cast<TResizeResolution>(preset - presets.begin());
        edits.push_back([=](TBatchJob& job) {
            job.Resize.Enabled = true;
            job.Resize.Resolution = resolution;
        });
        return;
    }
    const std::size_t x = value.find('x');
    if (x == std::string::npos) {
        throw TUsageError(option + " takes uhd, fullhd, hd, 1024, 640 or WIDTHxHEIGHT, not \"" +
                          value + "\"");
    }
    const std::string width = PixelsIn(value.substr(0, x), 1, option + " width");
    const std::string height = PixelsIn(value.substr(x + 1), 1, option + " height");
    edits.push_back([=](TBatchJob& job) {
        job.Resize.Enabled = true;
        job.Resize.Resolution = rrCustom;
        job.Resize.CustomWidth = width;
        job.Resize.CustomHeight = height;
    });
}

void CutBordersOption(const std::string& value, const std::string& option,
                      std::vector<TEdit>& edits) {
    const std::vector<std::string> parts = SplitAt(value, ',');
    if (parts.size() != 4) {
        throw TUsageError(option + " takes four widths TOP,BOTTOM,LEFT,RIGHT from 0 to 99999, " +
                          "not \"" + value + "\"");
    }
    std::array<std::string, 4> widths;
    for (std::size_t i = 0; i < 4; ++i) {
        widths[i] = PixelsIn(parts[i], 0, option);
    }
    edits.push_back([=](TBatchJob& job) {
        job.CutBorders.Enabled = true;
        job.CutBorders.Top = widths[0];
        job.CutBorders.Bottom = widths[1];
        job.CutBorders.Left = widths[2];
        job.CutBorders.Right = widths[3];
    });
}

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
        SetCurvePoints(*job.Colorcurve.Curve, index, points);
    });
}

/// The options that switch on an action or change its settings.
bool ApplyActionOption(const std::string& option, TArgumentReader& reader,
                       std::vector<TEdit>& edits) {
    if (option == "--resize") {
        ResizeOption(reader.Value(option), option, edits);
    } else if (option == "--resize-mode") {
        const std::array<const char*, 3> modes = {"fit", "stretch", "fill"};
        const auto mode = static_cast<TResizeMode>(IndexOf(modes, reader.Value(option), option));
        edits.push_back([=](TBatchJob& job) { job.Resize.Mode = mode; });
    } else if (option == "--fill-color") {
        const TColor color = ColorIn(reader.Value(option), option);
        edits.push_back([=](TBatchJob& job) { job.Resize.FillColor = color; });
    } else if (option == "--fill-opacity") {
        const int opacity = IntegerIn(reader.Value(option), 0, 255, option);
        edits.push_back([=](TBatchJob& job) { job.Resize.FillOpacity = opacity; });
    } else if (option == "--portrait") {
        const std::array<const char*, 2> modes = {"fit", "swap"};
        const auto mode =
            static_cast<TResizePortrait>(IndexOf(modes, reader.Value(option), option));
        edits.push_back([=](TBatchJob& job) { job.Resize.Portrait = mode; });
    } else if (option == "--no-enlarge") {
        reader.RefuseInlineValue(option);
        edits.push_back([](TBatchJob& job) { job.Resize.Upsampling = false; });
    } else if (option == "--fast-resize") {
        reader.RefuseInlineValue(option);
        edits.push_back([](TBatchJob& job) { job.Resize.Bicubic = false; });
    } else if (option == "--rotate") {
        const int degrees = IntegerIn(reader.Value(option), -359, 359, option);
        edits.push_back([=](TBatchJob& job) {
            job.Rotate.Enabled = true;
            job.Rotate.Degrees = degrees;
        });
    } else if (option == "--rotate-mode") {
        const std::array<const char*, 2> modes = {"crop", "fill"};
        const auto mode = static_cast<TRotateMode>(IndexOf(modes, reader.Value(option), option));
        edits.push_back([=](TBatchJob& job) { job.Rotate.Mode = mode; });
    } else if (option == "--rotate-color") {
        const TColor color = ColorIn(reader.Value(option), option);
        edits.push_back([=](TBatchJob& job) { job.Rotate.FillColor = color; });
    } else if (option == "--mirror") {
        const std::array<const char*, 3> axes = {"h", "v", "hv"};
        const int axis = IndexOf(axes, reader.Value(option), option);
        edits.push_back([=](TBatchJob& job) {
            job.Mirror.Enabled = true;
            job.Mirror.Horizontally = axis != 1;
            job.Mirror.Vertically = axis != 0;
        });
    } else if (option == "--sharpen-blur") {
        const int strength = IntegerIn(reader.Value(option), -100, 100, option);
        edits.push_back([=](TBatchJob& job) {
            job.SharpenBlur.Enabled = true;
            job.SharpenBlur.Strength = strength;
        });
    } else if (option == "--brightness" || option == "--contrast" || option == "--saturation") {
        const int value = IntegerIn(reader.Value(option), -100, 100, option);
        edits.push_back([=](TBatchJob& job) {
            job.AdjustBCS.Enabled = true;
            std::int32_t& target = option == "--brightness" ? job.AdjustBCS.Brightness
                                   : option == "--contrast" ? job.AdjustBCS.Contrast
                                                            : job.AdjustBCS.Saturation;
            target = value;
        });
    } else if (option == "--cut-borders") {
        CutBordersOption(reader.Value(option), option, edits);
    } else if (option == "--cut-mode") {
        const std::array<const char*, 2> modes = {"remove", "fill"};
        const auto mode =
            static_cast<TCutBordersMode>(IndexOf(modes, reader.Value(option), option));
        edits.push_back([=](TBatchJob& job) { job.CutBorders.Mode = mode; });
    } else if (option == "--cut-color") {
        const TColor color = ColorIn(reader.Value(option), option);
        edits.push_back([=](TBatchJob& job) { job.CutBorders.FillColor = color; });
    } else if (option == "--cut-opacity") {
        const int opacity = IntegerIn(reader.Value(option), 0, 255, option);
        edits.push_back([=](TBatchJob& job) { job.CutBorders.FillOpacity = opacity; });
    } else if (option == "--curve") {
        CurveOption(reader.Value(option), option, edits);
    } else if (option == "--order") {
        const TActionOrder order = OrderIn(reader.Value(option), option);
        edits.push_back([=](TBatchJob& job) { job.ActionOrder = order; });
    } else {
        return false;
    }
    return true;
}

void ApplyDestinationOption(const std::string& option, TArgumentReader& reader,
                            TCliOptions& options) {
    std::vector<TEdit>& edits = options.JobEdits;
    if (option == "--keep") {
        reader.RefuseInlineValue(option);
        edits.push_back([](TBatchJob& job) { job.Destination.KeepMode = true; });
    } else if (option == "-o" || option == "--output-dir") {
        const std::string folder = reader.Value(option);
        edits.push_back([=](TBatchJob& job) {
            job.Destination.NewFolder = true;
            job.Destination.NewFolderValue = folder;
        });
    } else if (option == "-f" || option == "--format") {
        const int format = IndexOf(FormatNames, reader.Value(option), option);
        edits.push_back([=](TBatchJob& job) {
            job.Destination.NewExtension = true;
            job.Destination.FormatIndex = format;
        });
    } else if (option == "--colors") {
        const auto colors =
            static_cast<TColorDepth>(IndexOf(ColorNames, reader.Value(option), option));
        edits.push_back([=](TBatchJob& job) { job.Destination.Colors = colors; });
        options.FormatSettingsGiven = true;
    } else if (option == "--quality") {
        const int quality = IntegerIn(reader.Value(option), 0, 100, option);
        edits.push_back([=](TBatchJob& job) { job.Destination.JPEGQuality = quality; });
        options.FormatSettingsGiven = true;
    } else if (option == "--png-compression") {
        const int level = IntegerIn(reader.Value(option), 0, 9, option);
        edits.push_back([=](TBatchJob& job) { job.Destination.PNGCompression = level; });
        options.FormatSettingsGiven = true;
    } else if (option == "--name") {
        const std::string name = NamePart(reader.Value(option), option);
        edits.push_back([=](TBatchJob& job) {
            job.Destination.NewNameValue = name;
            job.Destination.SetNewName(true);
        });
    } else if (option == "--prefix" || option == "--suffix") {
        if (std::exchange(options.AddStringGiven, true)) {
            throw TUsageError("--prefix and --suffix cannot be used together");
        }
        const std::string text = NamePart(reader.Value(option), option);
        const bool front = option == "--prefix";
        edits.push_back([=](TBatchJob& job) {
            job.Destination.AddStringValue = text;
            job.Destination.AddStringFront = front;
            job.Destination.SetAddString(true);
        });
    } else if (option == "--enumerate") {
        reader.RefuseInlineValue(option);
        edits.push_back([](TBatchJob& job) { job.Destination.SetEnumerate(true); });
    } else if (option == "--separator") {
        const std::string separator = NamePart(reader.Value(option), option);
        if (separator.size() > 1) {
            throw TUsageError("--separator takes at most one character");
        }
        edits.push_back([=](TBatchJob& job) { job.Destination.EnumerateSeparator = separator; });
    } else if (option == "--start") {
        // Digits only, as the start field allows; whether the number fits is for the start
        // checks to say.
        const std::string start = reader.Value(option);
        if (start.find_first_not_of("0123456789") != std::string::npos) {
            throw TUsageError("--start takes a number made of the digits 0 to 9");
        }
        edits.push_back([=](TBatchJob& job) { job.Destination.EnumerateStart = start; });
    } else if (option == "--overwrite") {
        const std::array<const char*, 3> policies = {"ask", "all", "never"};
        options.Overwrite =
            static_cast<TOverwritePolicy>(IndexOf(policies, reader.Value(option), option));
    } else if (option == "--job") {
        options.JobFile = reader.Value(option);
    } else if (option == "--save-job") {
        options.SaveJobFile = reader.Value(option);
    } else if (option == "--use-settings") {
        reader.RefuseInlineValue(option);
        options.UseSettings = true;
    } else if (!ApplyActionOption(option, reader, edits)) {
        throw TUsageError("unknown option " + option + " (see --help)");
    }
}

}  // namespace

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
        } else if (options.Command == TCommand::Run) {
            ApplyDestinationOption(argument, reader, options);
        } else {
            throw TUsageError("unknown option " + argument + " (see --help)");
        }
    }
    if (!commandSeen) {
        throw TUsageError("no command given (use info or run, or --help)");
    }
    if (options.Files.empty() && options.SaveJobFile.empty()) {
        throw TUsageError("no files given");
    }
    return options;
}

void ApplyJobEdits(const TCliOptions& options, TBatchJob& job) {
    for (const auto& edit : options.JobEdits) {
        edit(job);
    }
}

std::optional<TColor> ParseColorArgument(const std::string& text) {
    if (text.size() == 7 && text[0] == '#' &&
        text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
        const unsigned long rgb = std::stoul(text.substr(1), nullptr, 16);
        return RGBToColor(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
    }
    static const std::array<std::pair<const char*, TColor>, 20> common = {{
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
    for (const auto& [name, color] : common) {
        if (text == name) {
            return color;
        }
    }
    return TextToColor(text);
}

std::string HelpText() {
    return R"(Usage: quillmere-cli info FILE...
       quillmere-cli run [OPTIONS] FILE...

Commands:
  info FILE...              one line per file: path, a tab, then width, height, pixel format,
                            file type, bits per sample, samples per pixel, dpi, alpha, images
  run [OPTIONS] FILE...     convert the files in the given order

Destination (run):
  --keep                    keep names and formats, replacing the source files
                            (otherwise new mode: at least one of the groups below)
  -o, --output-dir DIR      new folder (created with its parents when missing)
  -f, --format FMT          new format: pdf|gif|jpg|pcx|psd|png|eps|tif|bmp
  --colors DEPTH            colour depth of the new format:
                            standard|truecolor|256|16|mono (default standard)
  --quality N               JPEG quality 0..100 (default 100)
  --png-compression N       PNG compression 0..9 (default 5)
  --name TEXT               new file name
  --prefix TEXT             add TEXT in front of the name
  --suffix TEXT             add TEXT behind the name
  --enumerate               add a running, zero-filled number
  --separator C             character before the number (default _)
  --start N                 first number (default 1)
  --overwrite ask|all|never existing destinations: ask (needs a terminal; without one
                            ask means never), overwrite all, or never overwrite

Actions (run; giving an action's main option switches it on):
  --resize SIZE             uhd|fullhd|hd|1024|640 or WIDTHxHEIGHT (1..99999 each)
  --resize-mode MODE        fit|stretch|fill for other aspect ratios (default fit)
  --fill-color COLOR        canvas colour of fill mode (default black)
  --fill-opacity N          canvas opacity 0..255 (default 255)
  --portrait swap|fit       portrait images: swap width and height (default), or fit
  --no-enlarge              never make an image larger
  --fast-resize             fast linear filter instead of Lanczos
  --rotate DEG              clockwise angle -359..359
  --rotate-mode crop|fill   crop to an upright rectangle (default), or fill the corners
  --rotate-color COLOR      corner colour (default black)
  --mirror h|v|hv           mirror horizontally, vertically or both
  --sharpen-blur N          -100..100: below 0 sharpens, above 0 blurs
  --brightness N, --contrast N, --saturation N
                            -100..100 each
  --cut-borders T,B,L,R     pixels to cut from top, bottom, left, right (0..99999)
  --cut-mode remove|fill    remove the borders (default), or paint them
  --cut-color COLOR         border colour of fill mode (default black)
  --cut-opacity N           border opacity 0..255 (default 255)
  --curve CHANNEL=X,Y:...   colour curve points (levels 0..255) of rgb|red|green|blue;
                            repeatable
  --order NAME,...          action order from rotate, curve, bcs, borders, resize,
                            mirror, sharpen; names left out follow in their usual order
  COLOR is #RRGGBB, a colour name (black, white, red, ...) or clBlack, $00BBGGRR

Jobs and settings (run):
  --job FILE                start from a job file (options given here override it)
  --save-job FILE           write the job so built (given no images, only that is done)
  --use-settings            start from the stored settings and store this run's settings
                            (without it the stored settings are neither read nor changed)

General:
  --lang CODE               message language (de, en; default from LC_ALL, LC_MESSAGES, LANG)
  -q, --quiet               no progress and no summary; warnings are still shown
  -h, --help                this text
  --version                 the program's version

Exit status: 0 every file stored, 1 some files failed, 2 bad usage (nothing written),
130 interrupted (Ctrl-C lets the file in progress finish).
)";
}

}  // namespace quillmere::cli
