/*
 * Works out, before a run, where each item's result will go and reports it. PlanDestinations
 * composes each destination with the runner's numbering, notes whether something is there already
 * and links each destination to the first item that composes the same file, with SameFileKey
 * matching different spellings of one path. WarnSameDestinations and PrintDryRun then only read
 * that plan. Nothing here creates or writes files.
 */
#include "cli/destination_plan.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <system_error>

#include "cli/cli_texts.h"
#include "engine/batch_runner.h"
#include "engine/output_naming.h"

namespace quillmere::cli {

namespace {

/// What happens where a result meets a file that is there already, as the options decide.
std::string MeetingOutcome(const TCliOptions& options, const TQmMessages& messages) {
    // Any policy other than All and Never, that is Ask, reaches the last return.
    if (options.Overwrite == TOverwritePolicy::All) {
        return CliText(messages, "CliDryRunReplaced", "replaced");
    }
    if (options.Overwrite == TOverwritePolicy::Never) {
        return CliText(messages, "CliDryRunLeftAlone", "left alone, nothing written");
    }
    return CliText(messages, "CliDryRunAsked",
                   "asked before replacing (left alone without a terminal)");
}

std::string DryRunNote(const TPlannedResult& result, const std::vector<TPlannedResult>& plan,
                       const TBatchJob& job, const TCliOptions& options,
                       const TQmMessages& messages) {
    // Keep mode comes first: its results replace their sources, so existing files and shared
    // destinations are not noted for it.
    if (job.Destination.KeepMode) {
        return CliText(messages, "CliDryRunKeep", "replaces the source");
    }
    // A shared destination wins over Exists, since the earlier item's result is at that path by
    // then, whatever is there now.
    if (result.SameAsItem) {
        return CliText(messages, "CliDryRunSameAs", "the result of %1 is there by then: %2",
                       {plan[*result.SameAsItem].Source, MeetingOutcome(options, messages)});
    }
    if (result.Exists) {
        return CliText(messages, "CliDryRunExists", "exists: %1",
                       {MeetingOutcome(options, messages)});
    }
    return {};
}

}  // namespace

std::string SameFileKey(const std::string& path) {
    std::error_code error;
    // weakly_canonical resolves the existing part of the path and normalises the rest; on an error
    // only the lexical form is used, which still merges "./out/a.png" with "out/a.png" but not a
    // link with its target.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::path(path).lexically_normal().string() : resolved.string();
}

void WarnSameDestinations(const std::vector<TPlannedResult>& plan, const TQmMessages& messages) {
    for (const TPlannedResult& result : plan) {
        if (result.SameAsItem) {
            std::cerr << CliText(
                             messages, "CliSameDestination",
                             "%1 and %2 both give %3: the later result meets the earlier one "
                             "as --overwrite says",
                             {plan[*result.SameAsItem].Source, result.Source, result.Destination})
                      << '\n';
        }
    }
}

void PrintDryRun(const std::vector<TPlannedResult>& plan, const std::vector<bool>& readable,
                 const TBatchJob& job, const TCliOptions& options, const TQmMessages& messages) {
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (!readable[i]) {
            continue;  // its warning line says why
        }
        const std::string note = DryRunNote(plan[i], plan, job, options, messages);
        std::cout << plan[i].Source << " -> " << plan[i].Destination
                  << (note.empty() ? "" : " (" + note + ")") << '\n';
    }
    std::cout << CliText(messages, "CliDryRunEnd", "Nothing was written (--dry-run).") << '\n';
}

std::vector<TPlannedResult> PlanDestinations(const TBatchJob& job) {
    const std::size_t count = job.Items.size();
    // Numbered as the runner numbers: every item takes a number, stored or not.
    const std::int64_t start =
        ParseEnumerationStart(job.Destination.EnumerateStart, count).value_or(1);
    // An unparsable start falls back to 1; item i then gets number start + i, so start 1 numbers
    // items 0, 1, 2 as 1, 2, 3.
    const int width = EnumerationWidth(start, count);
    std::vector<TPlannedResult> plan;
    plan.reserve(count);
    std::map<std::string, std::size_t> firstItemOf;
    for (std::size_t i = 0; i < count; ++i) {
        const TSourceItem& item = job.Items[i];
        TPlannedResult result;
        result.Source = item.FileName;
        result.Destination =
            DestinationPath(job, item, start + static_cast<std::int64_t>(i), width);
        std::error_code error;
        // symlink_status counts a dangling link as existing; any type other than not_found,
        // folders included, sets Exists.
        result.Exists = std::filesystem::symlink_status(result.Destination, error).type() !=
                        std::filesystem::file_type::not_found;
        // emplace keeps the first index for a key, so items 0, 2 and 5 sharing one destination
        // give 2 and 5 both SameAsItem 0.
        const auto [first, isFirst] = firstItemOf.emplace(SameFileKey(result.Destination), i);
        if (!isFirst) {
            result.SameAsItem = first->second;
        }
        plan.push_back(std::move(result));
    }
    return plan;
}

}  // namespace quillmere::cli
