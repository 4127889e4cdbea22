#pragma once

#include <cstdint>

namespace quillmere {

/// Number of physical processor cores (hyper-threads of one core count once), determined on
/// first use and kept; 1 when the system does not tell.
std::int32_t ProcessorCoreCount();

/// How many threads an operation on the calling thread may use: the processor cores, unless the
/// thread was given a share of them. A run working on several items at once gives each item's
/// thread its share, so the items and the threads of their operations use the cores once over.
std::int32_t ThreadBudget();

/// Gives the calling thread a share of the cores for as long as the object lives.
class TThreadBudgetScope {
  public:
    explicit TThreadBudgetScope(std::int32_t threads);
    ~TThreadBudgetScope();
    TThreadBudgetScope(const TThreadBudgetScope&) = delete;
    TThreadBudgetScope& operator=(const TThreadBudgetScope&) = delete;

  private:
    std::int32_t fPrevious;
};

}  // namespace quillmere
