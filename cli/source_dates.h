#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli/destination_plan.h"

namespace quillmere::cli {

/// --keep-dates: the modification times of the sources, taken before the run (keep mode
/// rewrites them), given to each result as it is stored.
class TSourceDates {
  public:
    explicit TSourceDates(const std::vector<TPlannedResult>& plan);

    /// Gives the stored result the time of the source it was made from; a result whose time
    /// cannot be set keeps the time of its writing.
    void Apply(const std::string& destination);

  private:
    /// By destination, the times of the sources that compose it, in run order.
    std::map<std::string, std::deque<std::filesystem::file_time_type>> fTimes;
};

}  // namespace quillmere::cli
