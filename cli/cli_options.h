#pragma once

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
    /// The destination settings of `run`, defaults as a fresh job has them.
    TDestinationSettings Destination;
    TOverwritePolicy Overwrite = TOverwritePolicy::Ask;
    /// Message language; empty means the system's.
    std::string Language;
    bool Quiet = false;
};

/// Reads the arguments after the program name. Raises TUsageError for anything it cannot run.
TCliOptions ParseCommandLine(const std::vector<std::string>& arguments);

/// The text `--help` prints.
std::string HelpText();

}  // namespace quillmere::cli
