#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/batch_job.h"

namespace quillmere::cli {

/// A command line that cannot be run; the text says what is wrong.
class TUsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class TCommand { Help, Version, Info, Run };
enum class TOverwritePolicy { Ask, All, Never };

struct TCliOptions {
    TCommand Command = TCommand::Help;
    std::vector<std::string> Files;
    /// The settings the options of `run` give, in the order given; they are applied over the
    /// job's starting point (designed defaults, stored settings, job file).
    std::vector<std::function<void(TBatchJob&)>> JobEdits;
    /// Which of --colors, --quality and --png-compression were given: they need a new format,
    /// except that keep mode takes --quality and --png-compression for the files it rewrites.
    std::vector<std::string> FormatSettingsGiven;
    /// --prefix or --suffix was given; only one of them may be.
    bool AddStringGiven = false;
    /// --job: a job file read before the options are applied.
    std::string JobFile;
    /// --save-job: where the job so built is written.
    std::string SaveJobFile;
    /// --use-settings: start from the stored settings and keep them up to date.
    bool UseSettings = false;
    TOverwritePolicy Overwrite = TOverwritePolicy::Ask;
    /// --allow-same-name: several images may get one new name (the start check's "Ignore").
    bool AllowSameName = false;
    /// --skip-existing: existing results stay and their items count as done, not failed.
    bool SkipExisting = false;
    /// --jobs: how many images are worked on at once; 0 leaves the runner's default.
    std::int32_t Jobs = 0;
    /// The options of `run` in the order given, by their long names.
    std::vector<std::string> Given;
    /// --max-pixels: the pixel budget of every read; 0 keeps the global setting's.
    std::int64_t MaxPixels = 0;
    /// Message language; empty means the system's.
    std::string Language;
    bool Quiet = false;
    /// info --human: format name, colour depth in words, megapixels and file size.
    bool Human = false;
    /// -r/--recursive: folders given as inputs give the images of their subfolders too.
    bool Recursive = false;
    /// --resize gave one side (640x, x480): the other follows each image's aspect ratio.
    bool OneSidedResize = false;
    /// --dry-run: say what would be written where, read headers only, write nothing.
    bool DryRun = false;
};

/// Reads the arguments after the program name. Raises TUsageError for anything it cannot run.
TCliOptions ParseCommandLine(const std::vector<std::string>& arguments);

/// Applies the options' settings to a job.
void ApplyJobEdits(const TCliOptions& options, TBatchJob& job);

/// A colour as the options take it: "#RRGGBB", a common colour name, or the settings store's
/// colour text ("clBlack", "$00BBGGRR"). Nothing for any other text.
std::optional<TColor> ParseColorArgument(const std::string& text);

/// The text `--help` prints.
std::string HelpText();

}  // namespace quillmere::cli
