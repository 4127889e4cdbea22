/*
 * Reads each planned source's modification time before the run, queuing it under its destination's
 * SameFileKey; each Apply then gives the stored destination the oldest queued time and drops it
 * from the queue.
 */
#include "cli/source_dates.h"

#include <system_error>

namespace quillmere::cli {

TSourceDates::TSourceDates(const std::vector<TPlannedResult>& plan) {
    for (const TPlannedResult& result : plan) {
        std::error_code error;
        const auto time = std::filesystem::last_write_time(result.Source, error);
        // A source whose time cannot be read adds nothing to its destination's queue.
        if (!error) {
            fTimes[SameFileKey(result.Destination)].push_back(time);
        }
    }
}

void TSourceDates::Apply(const std::string& destination) {
    const auto found = fTimes.find(SameFileKey(destination));
    if (found == fTimes.end() || found->second.empty()) {
        return;
    }
    std::error_code ignored;
    // A failure to set the time is ignored, and the queued time is used up either way.
    std::filesystem::last_write_time(destination, found->second.front(), ignored);
    found->second.pop_front();
}

}  // namespace quillmere::cli
