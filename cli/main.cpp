// quillmere-cli: runs the batch engine without a window, for scripts and servers.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/builtin_texts.h"
#include "cli/cli_options.h"
#include "cli/cli_texts.h"
#include "cli/destination_plan.h"
#include "cli/input_files.h"
#include "cli/source_dates.h"
#include "cli/terminal_ui.h"
#include "engine/batch_runner.h"
#include "engine/job_settings.h"
#include "engine/output_naming.h"
#include "engine/result_header.h"
#include "engine/settings_store.h"
#include "image/bitmap.h"
#include "image/global_settings.h"
#include "io/format_registry.h"
#include "io/image_io.h"
#include "lang/message_keys.h"
#include "lang/messages.h"
#include "platform/data_folder.h"
#include "platform/error.h"
#include "platform/system_language.h"

namespace quillmere::cli {

namespace {

enum ExitStatus { ExitSuccess = 0, ExitSomeFailed = 1, ExitUsage = 2 };

/// A run stopped by a signal ends as the shells report a program that signal ended: 128 plus
/// its number (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP).
int InterruptedStatus() {
    return 128 + gInterrupted;
}

const char* PixelFormatName(TQmPixelFormat format) {
    static const char* const names[QmPixelFormatCount] = {"qmnull",  "qm1g",     "qm8p",   "qm8g",
                                                          "qm16g",   "qm24RGB",  "qm32f",  "qmCMYK",
                                                          "qm48RGB", "qmCIELab", "qm32RGB"};
    return format < QmPixelFormatCount ? names[format] : "unknown";
}

/// The first folder with language files: beside the program in a build, the data folder once
/// installed; nothing when there is none.
std::optional<std::filesystem::path> LanguageFolder() {
    for (const std::filesystem::path& folder : ProgramDataFolders()) {
        if (!LanguagesIn(folder).empty()) {
            return folder;
        }
    }
    return std::nullopt;
}

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// The messages in the language asked for (the system's when none is). A language without a
/// file is refused, naming the languages there are. Without any language file the English texts
/// built into the program are used, and the user is told so once.
std::optional<TQmMessages> LoadMessages(const std::string& requested) {
    const std::string code = Lowered(requested);
    const std::optional<std::filesystem::path> folder = LanguageFolder();
    const std::vector<std::string> available =
        folder ? LanguagesIn(*folder) : std::vector<std::string>{"en"};
    if (!code.empty() && std::find(available.begin(), available.end(), code) == available.end()) {
        std::cerr << "quillmere-cli: --lang " << requested << ": no such language (there are:";
        for (const std::string& language : available) {
            std::cerr << ' ' << language;
        }
        std::cerr << ")\n";
        return std::nullopt;
    }
    if (folder) {
        if (const auto file =
                FindLanguageFile(*folder, code.empty() ? SystemDefaultLanguage() : code)) {
            return TQmMessages::Load(*file);
        }
    }
    std::cerr << "quillmere-cli: no language files found; using the built-in English texts\n";
    return TQmMessages::Parse(BuiltinEnglishTexts());
}

/// Describes a file as the runner would read it: from its headers where its type has a probe,
/// so that a large photograph takes no decoding, else by reading it whole. The warning line when
/// it cannot be read.
std::optional<TQmMessageText> DescribeLikeTheRunner(const std::string& path, TImageShape& shape,
                                                    TQmIOParams& params) {
    params.SetEnableAdjustOrientation(true);
    const TQmMessageText prefix = TQmMessageText().Msg(MsgFile).Raw(path);
    try {
        TQmBitmap image;
        image.SetParamsEnabled(true);
        TImageIO io = TImageIO::CreateFromBitmap(image);
        io.Params().Assign(params);
        const auto loadFailed = [&prefix](const TLoadFailure& failure) {
            return TQmMessageText(prefix).Msg(MsgLoadFailed).Append(LoadFailureText(failure));
        };
        // A file that declares no pixels is as unreadable here as it is to the runner.
        const auto withPixels = [&](const TImageShape& found) -> std::optional<TQmMessageText> {
            shape = found;
            if (found.Width <= 0 || found.Height <= 0) {
                return loadFailed(NoPixelsFailure());
            }
            return std::nullopt;
        };
        if (const std::optional<TImageShape> probed = io.ProbeFile(path, true)) {
            params.Assign(io.Params());
            return withPixels(*probed);
        }
        if (image.Read(path, &params, true)) {
            return withPixels(
                {image.Width(), image.Height(), image.PixelFormat(), image.HasAlphaChannel()});
        }
        return loadFailed(params.LoadFailure);
    } catch (const std::exception& error) {
        return TQmMessageText(prefix)
            .Msg(MsgErrorFollows)
            .Raw(" (")
            .Append(ErrorDetail(error))
            .Raw(")");
    }
}

/// A pixel format as people say it.
std::string DepthInWords(TQmPixelFormat format, const TQmIOParams& params) {
    switch (format) {
        case qm1g:
            return "black and white (1 bit)";
        case qm8p: {
            const int bits = std::clamp(params.BitsPerSample * params.SamplesPerPixel, 1, 8);
            return std::to_string(1 << bits) + " colours (palette)";
        }
        case qm8g:
            return "256 shades of grey (8 bit)";
        case qm16g:
            return "65536 shades of grey (16 bit)";
        case qm24RGB:
            return "true colour (24 bit)";
        case qm32RGB:
            return "true colour (32 bit)";
        case qm48RGB:
            return "deep colour (48 bit)";
        case qmCMYK:
            return "CMYK (32 bit)";
        case qmCIELab:
            return "CIE L*a*b*";
        case qm32f:
            return "floating-point grey";
        default:
            return "unknown";
    }
}

/// A byte count as a file manager shows it: 842 bytes, 12.3 KB, 5.2 MB (powers of 1000).
std::string SizeInWords(std::uintmax_t bytes) {
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1000) {
        return std::to_string(bytes) + " bytes";
    }
    double size = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    while (size >= 1000 && unit + 1 < std::size(units)) {
        size /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", size, units[unit]);
    return text;
}

void PrintCodes(const std::string& path, const TImageShape& shape, const TQmIOParams& params) {
    std::cout << path << "\twidth=" << shape.Width << " height=" << shape.Height
              << " format=" << PixelFormatName(shape.PixelFormat) << " type=" << params.FileType
              << " bits=" << params.BitsPerSample << " samples=" << params.SamplesPerPixel
              << " dpi=" << params.DpiX() << 'x' << params.DpiY()
              << " alpha=" << (shape.Alpha ? "yes" : "no") << " images=" << params.ImageCount
              << '\n';
}

void PrintInWords(const std::string& path, const TImageShape& shape, const TQmIOParams& params) {
    const TFormatRecord* format = FormatRecordOf(params.FileType);
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    const double millions = double(shape.Width) * double(shape.Height) / 1e6;
    char megapixels[32];
    std::snprintf(megapixels, sizeof megapixels, millions < 1 ? "%.2f" : "%.1f", millions);
    std::cout << path << ": " << (format != nullptr ? format->FullName : "unknown format") << ", "
              << shape.Width << " x " << shape.Height << " pixels (" << megapixels
              << " megapixels), " << DepthInWords(shape.PixelFormat, params)
              << (shape.Alpha ? " with transparency" : "") << ", " << params.DpiX() << " x "
              << params.DpiY() << " dpi";
    if (params.ImageCount > 1) {
        std::cout << ", " << params.ImageCount << " images";
    }
    if (!error) {
        std::cout << ", " << SizeInWords(bytes);
    }
    std::cout << '\n';
}

/// Says, on standard error, what the folders among the inputs held besides images (one line for
/// them all) and which could not be listed. False when a folder could not be listed.
bool ReportInputs(const TInputImages& inputs, const TQmMessages& messages) {
    if (inputs.OtherFiles > 0) {
        std::cerr << CliText(messages, "CliNotImages",
                             "Passed over in the folders given, as they are not images: %1",
                             {std::to_string(inputs.OtherFiles)})
                  << '\n';
    }
    for (const std::string& problem : inputs.Unreadable) {
        std::cerr << CliText(messages, "CliFolderUnreadable", "Cannot list the folder %1",
                             {problem})
                  << '\n';
    }
    return inputs.Unreadable.empty();
}

int RunInfo(const TCliOptions& options, const TQmMessages& messages) {
    const TInputImages inputs = GatherInputs(options.Files, options.Recursive);
    int status = ReportInputs(inputs, messages) ? ExitSuccess : ExitSomeFailed;
    for (const TSourceItem& item : inputs.Items) {
        const std::string& path = item.FileName;
        TImageShape shape;
        TQmIOParams params;
        if (const auto warning = DescribeLikeTheRunner(path, shape, params)) {
            std::cerr << messages.ComposePlain(*warning) << '\n';
            status = ExitSomeFailed;
            continue;
        }
        (options.Human ? PrintInWords : PrintCodes)(path, shape, params);
    }
    return status;
}

/// Where a refused name value came from: the job file or the stored settings when they hold
/// that value, else the option that set it.
std::string SourceOfName(const TNameProblem& problem, const TCliOptions& options,
                         const TSettingsStore* jobFile, const TSettingsStore& settings) {
    if (jobFile != nullptr && jobFile->ReadString(problem.Key) == problem.Value) {
        return "--job " + options.JobFile + ", key " + problem.Key;
    }
    if (options.UseSettings && settings.ReadString(problem.Key) == problem.Value) {
        return "stored settings " + TSettingsStore::DefaultFile().string() + ", key " + problem.Key;
    }
    const TSetting* row = FindSetting(problem.Key);
    return row != nullptr && row->Option != nullptr ? row->Option : "--prefix/--suffix";
}

/// Without a new format, keep mode writes JPEG and PNG files with a given --quality and
/// --png-compression instead of what the source was made with; anything else needs -f.
void ApplyFormatSettingsWithoutFormat(const std::vector<std::string>& given,
                                      TDestinationSettings& destination) {
    if (given.empty() || destination.NewExtension) {
        return;
    }
    // Keep mode rewrites JPEG and PNG sources with a given quality or compression; every other
    // such option only means something for a new format.
    const auto keepModeTakes = [](const std::string& option) {
        return option == "--quality" || option == "--png-compression";
    };
    for (const std::string& option : given) {
        if (!destination.KeepMode || !keepModeTakes(option)) {
            throw TUsageError(option + " needs a new format (-f/--format)" +
                              (keepModeTakes(option) ? " or --keep" : ""));
        }
    }
    for (const std::string& option : given) {
        destination.KeepModeJPEGQuality = destination.KeepModeJPEGQuality || option == "--quality";
        destination.KeepModePNGCompression =
            destination.KeepModePNGCompression || option == "--png-compression";
    }
}

/// The job of `run`: the designed defaults, or the stored settings with --use-settings, then
/// the job file, then the options. Raises TUsageError for a job that cannot be run; nothing is
/// written before.
TBatchJob BuildJob(const TCliOptions& options, const TSettingsStore& settings,
                   std::vector<TSourceItem> items) {
    TBatchJob job;
    job.CurrentSourceType = stManual;
    if (options.UseSettings) {
        ReadJobSettings(settings, job);
    }
    std::optional<TSettingsStore> jobFile;
    if (!options.JobFile.empty()) {
        if (!std::filesystem::is_regular_file(options.JobFile)) {
            throw TUsageError("--job: cannot read the job file \"" + options.JobFile + "\"");
        }
        jobFile = TSettingsStore::LoadedFrom(options.JobFile);
        if (const std::optional<std::string> problem = JobFileProblem(*jobFile)) {
            throw TUsageError("--job " + options.JobFile + ": " + *problem);
        }
        try {
            ReadJobFile(*jobFile, job);
        } catch (const EQmError& error) {
            throw TUsageError("--job " + options.JobFile + ": " + error.what());
        }
    }
    ApplyJobEdits(options, job);
    ApplyFormatSettingsWithoutFormat(options.FormatSettingsGiven, job.Destination);
    job.Items = std::move(items);
    if (const std::optional<TNameProblem> problem = DestinationNameProblem(job)) {
        throw TUsageError(SourceOfName(*problem, options, jobFile ? &*jobFile : nullptr, settings) +
                          ": the name value \"" + problem->Value + "\" " + problem->Reason +
                          ". Nothing was read or written.");
    }
    return job;
}

/// The new folder of a job, made before the first item so that a folder that cannot be made is
/// one clear message rather than one failed write per image. The text of that message, or
/// nothing when the folder is there.
std::optional<std::string> DestinationFolderProblem(const TBatchJob& job) {
    const TDestinationSettings& destination = job.Destination;
    if (destination.KeepMode || !destination.NewFolder || destination.NewFolderValue.empty()) {
        return std::nullopt;
    }
    std::error_code error;
    std::filesystem::create_directories(destination.NewFolderValue, error);
    if (std::filesystem::is_directory(destination.NewFolderValue)) {
        return std::nullopt;
    }
    const std::string reason =
        error ? error.message() : std::string("a file of that name is in the way");
    return "cannot create the destination folder \"" + destination.NewFolderValue +
           "\": " + reason + ". Nothing was written.";
}

/// --dry-run after the start checks: reads each source's headers as the runner would read the
/// file (a warning line for one that cannot be read) and prints where every result would go.
int DryRun(const TBatchJob& job, const std::vector<TPlannedResult>& plan,
           const TCliOptions& options, const TQmMessages& messages) {
    std::vector<bool> readable;
    for (const TSourceItem& item : job.Items) {
        TImageShape shape;
        TQmIOParams params;
        const auto warning = DescribeLikeTheRunner(item.FileName, shape, params);
        if (warning) {
            std::cerr << messages.ComposePlain(*warning) << '\n';
        }
        readable.push_back(!warning);
    }
    PrintDryRun(plan, readable, job, options, messages);
    return ExitSuccess;
}

/// Makes the folders the results go to before the first item; false, with the reason said,
/// when the new folder cannot be made (nothing is run). Subfolders that cannot be made take
/// their images out of the run, with one line each; `complete` is then false.
bool PrepareFolders(TBatchJob& job, const TQmMessages& messages, bool& complete) {
    if (const std::optional<std::string> problem = DestinationFolderProblem(job)) {
        std::cerr << "quillmere-cli: " << *problem << '\n';
        return false;
    }
    for (const TFolderProblem& problem : PrepareSubfolders(job)) {
        std::cerr << CliText(messages, "CliSubfolderNotCreated",
                             "Cannot create the folder \"%1\" (%2); its %3 images are left out.",
                             {problem.Folder, problem.Reason, std::to_string(problem.Images)})
                  << '\n';
        complete = false;
    }
    return true;
}

int RunBatch(const TCliOptions& options, const TQmMessages& messages) {
    // Without --use-settings the stored settings are neither read nor changed: a script must
    // not change what the window shows next time. The runner's records then stay in memory.
    TSettingsStore settings = options.UseSettings
                                  ? TSettingsStore::AtFile(TSettingsStore::DefaultFile())
                                  : TSettingsStore();
    TInputImages inputs = GatherInputs(options.Files, options.Recursive);
    TBatchJob job;
    try {
        job = BuildJob(options, settings, std::move(inputs.Items));
    } catch (const TUsageError& error) {
        std::cerr << "quillmere-cli: " << error.what() << '\n';
        return ExitUsage;
    }
    if (!options.SaveJobFile.empty() && !JobFileOf(job).SaveAs(options.SaveJobFile)) {
        std::cerr << "quillmere-cli: --save-job: cannot write \"" << options.SaveJobFile << "\"\n";
        return ExitUsage;
    }
    bool complete = ReportInputs(inputs, messages);
    if (job.Items.empty()) {
        return complete ? ExitSuccess : ExitSomeFailed;
    }
    InstallInterruptHandler();
    TTerminalUi ui(messages, options);
    TBatchRunner runner;
    runner.SetSettingsStore(settings);
    if (options.Jobs > 0) {
        runner.SetItemsInFlight(options.Jobs);
    }
    TBatchCallbacks callbacks = ui.Callbacks(runner);
    if (runner.Validate(job, callbacks).Decision != sdStart) {
        std::cerr << "quillmere-cli: not started. Nothing was written.\n";
        return gInterrupted ? InterruptedStatus() : ExitUsage;
    }
    const std::vector<TPlannedResult> plan = PlanDestinations(job);
    if (!job.Destination.KeepMode) {
        WarnSameDestinations(plan, messages);
    }
    if (options.DryRun) {
        return DryRun(job, plan, options, messages);
    }
    if (!PrepareFolders(job, messages, complete)) {
        return ExitSomeFailed;
    }
    ui.SetImageCount(job.Items.size());
    TSourceDates sourceDates(job.Destination.KeepDates ? plan : std::vector<TPlannedResult>{});
    if (job.Destination.KeepDates) {
        callbacks.ImageSaved = [&sourceDates, shown = callbacks.ImageSaved](
                                   const std::string& destination) {
            shown(destination);
            sourceDates.Apply(destination);
        };
    }
    if (options.UseSettings) {
        // What the window stores when its action page is left and a run starts.
        WriteActionSettings(settings, job);
        WriteDestinationSettings(settings, job.Destination);
    }
    const TBatchResult result = runner.Run(std::move(job), callbacks);
    ui.Finish();
    const int warnings = result.WarningCount - ui.Skipped();
    if (!options.Quiet) {
        std::cout << messages.ComposePlain(ResultHeader(result)) << '\n';
        if (ui.Skipped() > 0) {
            std::cout << messages.Control("CliSkippedExisting", "Left alone because they exist:")
                      << ' ' << ui.Skipped() << '\n';
        }
        if (ui.ReplacedByLater() > 0) {
            std::cout << CliText(messages, "CliReplacedByLater",
                                 "Replaced by a later item of this run: %1",
                                 {std::to_string(ui.ReplacedByLater())})
                      << '\n';
        }
        if (warnings > 0) {
            std::cout << messages.ComposePlain(WarningsHeader(warnings)) << '\n';
        }
    }
    if (gInterrupted) {
        return InterruptedStatus();
    }
    // Results left alone on purpose count as done.
    const bool allStored =
        result.Finished && result.SavedCount + ui.Skipped() == result.TotalCount;
    return allStored && complete ? ExitSuccess : ExitSomeFailed;
}

}  // namespace

int Main(const std::vector<std::string>& arguments) {
    TCliOptions options;
    try {
        options = ParseCommandLine(arguments);
    } catch (const TUsageError& error) {
        std::cerr << "quillmere-cli: " << error.what() << '\n';
        return ExitUsage;
    }
    switch (options.Command) {
        case TCommand::Help:
            std::cout << HelpText();
            return ExitSuccess;
        case TCommand::Version:
            std::cout << "quillmere-cli " << QM_VERSION << '\n';
            return ExitSuccess;
        case TCommand::Info:
        case TCommand::Run:
            break;
    }
    if (options.MaxPixels > 0) {
        QmGlobalSettings().MaxImagePixels = options.MaxPixels;
    }
    const std::optional<TQmMessages> messages = LoadMessages(options.Language);
    if (!messages) {
        return ExitUsage;
    }
    return options.Command == TCommand::Info ? RunInfo(options, *messages)
                                             : RunBatch(options, *messages);
}

}  // namespace quillmere::cli

int main(int argc, char** argv) {
    return quillmere::cli::Main(std::vector<std::string>(argv + 1, argv + argc));
}
