#include "cli/cli_options.h"

#include <algorithm>
#include <array>
#include <utility>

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
    const bool digits =
        !value.empty() && value.size() <= 9 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int number = digits ? std::stoi(value) : -1;
    if (!digits || number < low || number > high) {
        throw TUsageError(option + " takes a whole number from " + std::to_string(low) + " to " +
                          std::to_string(high) + ", not \"" + value + "\"");
    }
    return number;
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

void ApplyRunOption(const std::string& option, TArgumentReader& reader, TCliOptions& options,
                    bool& formatSettingsGiven) {
    TDestinationSettings& d = options.Destination;
    if (option == "--keep") {
        reader.RefuseInlineValue(option);
        d.KeepMode = true;
    } else if (option == "-o" || option == "--output-dir") {
        d.NewFolder = true;
        d.NewFolderValue = reader.Value(option);
    } else if (option == "-f" || option == "--format") {
        d.NewExtension = true;
        d.FormatIndex = IndexOf(FormatNames, reader.Value(option), option);
    } else if (option == "--colors") {
        d.Colors = static_cast<TColorDepth>(IndexOf(ColorNames, reader.Value(option), option));
        formatSettingsGiven = true;
    } else if (option == "--quality") {
        d.JPEGQuality = IntegerIn(reader.Value(option), 0, 100, option);
        formatSettingsGiven = true;
    } else if (option == "--png-compression") {
        d.PNGCompression = IntegerIn(reader.Value(option), 0, 9, option);
        formatSettingsGiven = true;
    } else if (option == "--name") {
        d.NewNameValue = NamePart(reader.Value(option), option);
        d.SetNewName(true);
    } else if (option == "--prefix" || option == "--suffix") {
        if (d.AddString()) {
            throw TUsageError("--prefix and --suffix cannot be used together");
        }
        d.AddStringValue = NamePart(reader.Value(option), option);
        d.AddStringFront = option == "--prefix";
        d.SetAddString(true);
    } else if (option == "--enumerate") {
        reader.RefuseInlineValue(option);
        d.SetEnumerate(true);
    } else if (option == "--separator") {
        d.EnumerateSeparator = NamePart(reader.Value(option), option);
        if (d.EnumerateSeparator.size() > 1) {
            throw TUsageError("--separator takes at most one character");
        }
    } else if (option == "--start") {
        // Digits only, as the start field allows; whether the number fits is for the start
        // checks to say.
        d.EnumerateStart = reader.Value(option);
        if (d.EnumerateStart.find_first_not_of("0123456789") != std::string::npos) {
            throw TUsageError("--start takes a number made of the digits 0 to 9");
        }
    } else if (option == "--overwrite") {
        const std::array<const char*, 3> policies = {"ask", "all", "never"};
        options.Overwrite =
            static_cast<TOverwritePolicy>(IndexOf(policies, reader.Value(option), option));
    } else {
        throw TUsageError("unknown option " + option + " (see --help)");
    }
}

}  // namespace

TCliOptions ParseCommandLine(const std::vector<std::string>& arguments) {
    TCliOptions options;
    TArgumentReader reader(arguments);
    bool formatSettingsGiven = false;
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
            ApplyRunOption(argument, reader, options, formatSettingsGiven);
        } else {
            throw TUsageError("unknown option " + argument + " (see --help)");
        }
    }
    if (!commandSeen) {
        throw TUsageError("no command given (use info or run, or --help)");
    }
    if (options.Files.empty()) {
        throw TUsageError("no files given");
    }
    if (formatSettingsGiven && !options.Destination.NewExtension) {
        throw TUsageError("--colors, --quality and --png-compression need -f/--format");
    }
    return options;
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
