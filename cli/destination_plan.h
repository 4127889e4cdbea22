#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "engine/batch_job.h"
#include "lang/messages.h"

namespace quillmere::cli {

/// Where one item's result would go, worked out before the run as the runner composes it.
struct TPlannedResult {
    std::string Source;
    std::string Destination;
    /// A file (or anything else) is at the destination already.
    bool Exists = false;
    /// The earlier item of the run that composes the same destination, by its index.
    std::optional<std::size_t> SameAsItem;
};

/// One spelling per file, so that "out/a.png", "./out/a.png" and a link's target are seen as
/// the same file; a file that does not exist yet is spelt by its folder's real path.
std::string SameFileKey(const std::string& path);

/// The destinations of every item in run order, numbered as the runner numbers them. Reads
/// nothing but whether destinations exist, and creates nothing.
std::vector<TPlannedResult> PlanDestinations(const TBatchJob& job);

/// One warning line on standard error for each item whose destination an earlier item of the
/// run composes too, naming both sources; nothing is asked or refused.
void WarnSameDestinations(const std::vector<TPlannedResult>& plan, const TQmMessages& messages);

/// What --dry-run prints on standard output: one line per readable item, "source -> destination",
/// with what would happen there (an existing file replaced or left alone, an earlier item's
/// result met).
void PrintDryRun(const std::vector<TPlannedResult>& plan, const std::vector<bool>& readable,
                 const TBatchJob& job, const TCliOptions& options, const TQmMessages& messages);

}  // namespace quillmere::cli
