/*
 * Counts physical cores from the kernel's topology files, once per process. It also lets each
 * thread carry its own thread budget, which a scope object sets and restores. ThreadBudget falls
 * back to the core count when the calling thread has no share.
 */
#include "platform/processor_info.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace quillmere {

namespace {

bool ReadNumber(const std::filesystem::path& file, long& value) {
    std::ifstream in(file);
    return static_cast<bool>(in >> value);
}

/// Distinct (package, core) pairs of the processors the kernel lists.
std::int32_t CountPhysicalCores() {
    const std::filesystem::path root = "/sys/devices/system/cpu";
    std::set<std::pair<long, long>> cores;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        // Takes only "cpu" followed by digits, such as cpu0 or cpu12, and skips entries like
        // cpufreq or cpuidle.
        if (name.size() < 4 || name.compare(0, 3, "cpu") != 0 ||
            name.find_first_not_of("0123456789", 3) != std::string::npos) {
            continue;
        }
        long package = 0;
        long core = 0;
        if (ReadNumber(entry.path() / "topology/physical_package_id", package) &&
            ReadNumber(entry.path() / "topology/core_id", core)) {
            // Hyper-threads of one core share package and core ids, so the set counts them once.
            cores.emplace(package, core);
        }
    }
    // When no topology could be read, the count is 1.
    return cores.empty() ? 1 : static_cast<std::int32_t>(cores.size());
}

}  // namespace

std::int32_t ProcessorCoreCount() {
    // A function-local static is initialised once, even with concurrent first calls.
    static const std::int32_t count = CountPhysicalCores();
    return count;
}

namespace {
// The share of the calling thread; 0 means none was given.
thread_local std::int32_t tThreadShare = 0;
}  // namespace

std::int32_t ThreadBudget() {
    return tThreadShare > 0 ? tThreadShare : ProcessorCoreCount();
}

// Saves the previous share so nested scopes restore it on exit. Counts below 1 become 1, so a
// scope never clears the share.
TThreadBudgetScope::TThreadBudgetScope(std::int32_t threads) : fPrevious(tThreadShare) {
    tThreadShare = std::max(threads, 1);
}

TThreadBudgetScope::~TThreadBudgetScope() {
    tThreadShare = fPrevious;
}

}  // namespace quillmere
