// quillmere-cli: runs the batch engine without a window, for scripts and servers.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/terminal_ui.h"
#include "engine/batch_runner.h"
#include "engine/job_settings.h"
#include "engine/settings_store.h"
#include "image/bitmap.h"
#include "io/image_io.h"
#include "lang/messages.h"
#include "platform/data_folder.h"
#include "platform/error.h"
#include "platform/system_language.h"

namespace quillmere::cli {

namespace {

enum ExitStatus { ExitSuccess = 0, ExitSomeFailed = 1, ExitUsage = 2, ExitInterrupted = 130 };

enum : int {
    MsgLoadFailed = 10,
    MsgFile = 11,
    MsgErrorFollows = 30,
    MsgFinished = 59,
    MsgCountsJoin = 60,
    MsgCountsEnd = 61,
    MsgCancelledHeader = 62,
    MsgWarningsHeader = 63
};

const char* PixelFormatName(TQmPixelFormat format) {
    static const char* const names[QmPixelFormatCount] = {"qmnull",  "qm1g",     "qm8p",   "qm8g",
                                                          "qm16g",   "qm24RGB",  "qm32f",  "qmCMYK",
                                                          "qm48RGB", "qmCIELab", "qm32RGB"};
    return format < QmPixelFormatCount ? names[format] : "unknown";
}

std::optional<TQmMessages> LoadMessages(const std::string& requested) {
    const std::string code = requested.empty() ? SystemDefaultLanguage() : requested;
    // Beside the program in a build, in the data folder once installed.
    for (const std::filesystem::path& folder : ProgramDataFolders()) {
        if (const auto file = FindLanguageFile(folder, code)) {
            return TQmMessages::Load(*file);
        }
    }
    std::cerr << "Keine Sprachdateien gefunden, bitte nehmen Sie eine Neuinstallation vor!\n";
    return std::nullopt;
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
        if (const std::optional<TImageShape> probed = io.ProbeFile(path, true)) {
            shape = *probed;
            params.Assign(io.Params());
            return std::nullopt;
        }
        if (image.Read(path, &params, true)) {
            shape = {image.Width(), image.Height(), image.PixelFormat(), image.HasAlphaChannel()};
            return std::nullopt;
        }
        return TQmMessageText(prefix)
            .Msg(MsgLoadFailed)
            .Append(LoadFailureText(params.LoadFailure));
    } catch (const std::exception& error) {
        return TQmMessageText(prefix)
            .Msg(MsgErrorFollows)
            .Raw(std::string(" (") + error.what() + ")");
    }
}

int RunInfo(const TCliOptions& options, const TQmMessages& messages) {
    int status = ExitSuccess;
    for (const std::string& path : options.Files) {
        TImageShape shape;
        TQmIOParams params;
        if (const auto warning = DescribeLikeTheRunner(path, shape, params)) {
            std::cerr << StripMarkup(messages.Compose(*warning)) << '\n';
            status = ExitSomeFailed;
            continue;
        }
        std::cout << path << "\twidth=" << shape.Width << " height=" << shape.Height
                  << " format=" << PixelFormatName(shape.PixelFormat) << " type=" << params.FileType
                  << " bits=" << params.BitsPerSample << " samples=" << params.SamplesPerPixel
                  << " dpi=" << params.DpiX() << 'x' << params.DpiY()
                  << " alpha=" << (shape.Alpha ? "yes" : "no") << " images=" << params.ImageCount
                  << '\n';
    }
    return status;
}

/// Without a new format, keep mode writes JPEG and PNG files with a given --quality and
/// --png-compression instead of what the source was made with; anything else needs -f.
void ApplyFormatSettingsWithoutFormat(const std::vector<std::string>& given,
                                      TDestinationSettings& destination) {
    if (given.empty() || destination.NewExtension) {
        return;
    }
    const bool colors = std::find(given.begin(), given.end(), "--colors") != given.end();
    if (!destination.KeepMode || colors) {
        throw TUsageError(destination.KeepMode
                              ? "--colors needs -f/--format"
                              : "--colors, --quality and --png-compression need -f/--format");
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
TBatchJob BuildJob(const TCliOptions& options, const TSettingsStore& settings) {
    TBatchJob job;
    job.CurrentSourceType = stManual;
    if (options.UseSettings) {
        ReadJobSettings(settings, job);
    }
    if (!options.JobFile.empty()) {
        if (!std::filesystem::is_regular_file(options.JobFile)) {
            throw TUsageError("--job: cannot read the job file \"" + options.JobFile + "\"");
        }
        const TSettingsStore file = TSettingsStore::LoadedFrom(options.JobFile);
        if (const std::optional<std::string> problem = JobFileProblem(file)) {
            throw TUsageError("--job " + options.JobFile + ": " + *problem);
        }
        try {
            ReadJobFile(file, job);
        } catch (const EQmError& error) {
            throw TUsageError("--job " + options.JobFile + ": " + error.what());
        }
    }
    ApplyJobEdits(options, job);
    ApplyFormatSettingsWithoutFormat(options.FormatSettingsGiven, job.Destination);
    for (const std::string& path : options.Files) {
        job.Items.push_back(TSourceItem::File(path));
    }
    return job;
}

std::string ResultHeader(const TQmMessages& messages, const TBatchResult& result) {
    return messages.Get(result.Finished ? MsgFinished : MsgCancelledHeader) + " " +
           std::to_string(result.SavedCount) + " " + messages.Get(MsgCountsJoin) + " " +
           std::to_string(result.TotalCount) + messages.Get(MsgCountsEnd);
}

int RunBatch(const TCliOptions& options, const TQmMessages& messages) {
    // Without --use-settings the stored settings are neither read nor changed: a script must
    // not change what the window shows next time. The runner's records then stay in memory.
    TSettingsStore settings = options.UseSettings
                                  ? TSettingsStore::AtFile(TSettingsStore::DefaultFile())
                                  : TSettingsStore();
    TBatchJob job;
    try {
        job = BuildJob(options, settings);
    } catch (const TUsageError& error) {
        std::cerr << "quillmere-cli: " << error.what() << '\n';
        return ExitUsage;
    }
    if (!options.SaveJobFile.empty() && !JobFileOf(job).SaveAs(options.SaveJobFile)) {
        std::cerr << "quillmere-cli: --save-job: cannot write \"" << options.SaveJobFile << "\"\n";
        return ExitUsage;
    }
    if (job.Items.empty()) {
        return ExitSuccess;
    }
    InstallInterruptHandler();
    TTerminalUi ui(messages, options);
    TBatchRunner runner;
    runner.SetSettingsStore(settings);
    const TBatchCallbacks callbacks = ui.Callbacks(runner);
    if (runner.Validate(job, callbacks).Decision != sdStart) {
        if (!ui.Interactive()) {
            std::cerr << "quillmere-cli: not started; without a terminal the question above takes "
                         "its cautious answer. Nothing was written.\n";
        }
        return gInterrupted ? ExitInterrupted : ExitUsage;
    }
    if (options.UseSettings) {
        // What the window stores when its action page is left and a run starts.
        WriteActionSettings(settings, job);
        WriteDestinationSettings(settings, job.Destination);
    }
    const TBatchResult result = runner.Run(job, callbacks);
    ui.Finish();
    if (!options.Quiet) {
        std::cout << StripMarkup(ResultHeader(messages, result)) << '\n';
        if (result.WarningCount > 0) {
            std::cout << StripMarkup(messages.Get(MsgWarningsHeader)) << ' ' << result.WarningCount
                      << '\n';
        }
    }
    if (gInterrupted) {
        return ExitInterrupted;
    }
    const bool allStored = result.Finished && result.SavedCount == result.TotalCount;
    return allStored ? ExitSuccess : ExitSomeFailed;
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
