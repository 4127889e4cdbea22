#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "io/load_failure.h"

namespace quillmere {

class TImageIO;

/// Whether another thread has set the cancel request; a null request never does.
inline bool CancelRequested(const std::atomic<bool>* request) {
    return request != nullptr && request->load(std::memory_order_relaxed);
}

/// What a dispatcher hands to a reader or writer: where to report progress and the flag that
/// says the operation failed or was cancelled. Readers and writers set Aborting to fail and stop
/// their loops when IsAborting answers true; the progress handler may set it to cancel, and
/// another thread may cancel through CancelRequest.
struct TProgressRec {
    std::function<void(int percent)> fOnProgress;
    TImageIO* Sender = nullptr;
    std::int32_t val = 0;
    std::int32_t tot = 0;
    double per1 = 0;
    double per2 = 0;
    bool* Aborting = nullptr;
    /// Where a failing reader says why; the first reason given stands.
    TLoadFailure* Failure = nullptr;
    /// Set by another thread to stop the operation; owned by the caller, who keeps it alive
    /// for the whole operation. Only read here.
    const std::atomic<bool>* CancelRequest = nullptr;

    /// Whether the operation has failed or been cancelled. A cancel request found here fails
    /// the operation for good, so that a reader which stops its loop on it cannot end as a
    /// success with rows missing.
    bool IsAborting() const {
        if (Aborting != nullptr && *Aborting) {
            return true;
        }
        if (CancelRequested(CancelRequest)) {
            Fail(CancelledFailure());
            return true;
        }
        return false;
    }
    void Abort() const {
        if (Aborting != nullptr) {
            *Aborting = true;
        }
    }
    /// Aborts, saying why.
    void Fail(TLoadFailure failure) const {
        Abort();
        if (Failure != nullptr && !*Failure) {
            *Failure = std::move(failure);
        }
    }
};

/// A progress record that reports to nobody, with an abort flag of its own: for reading headers.
class TSilentProgress {
  public:
    TSilentProgress() { fRecord.Aborting = &fAborting; }
    TSilentProgress(const TSilentProgress&) = delete;
    TSilentProgress& operator=(const TSilentProgress&) = delete;

    const TProgressRec& Record() const { return fRecord; }

  private:
    bool fAborting = false;
    TProgressRec fRecord;
};

/// Reports the percentage of rows done, calling the handler only when the value changes.
class TRowProgress {
  public:
    TRowProgress(const TProgressRec& progress, std::int32_t height)
        : fProgress(progress), fHeight(height) {}

    /// `done` rows of `height` are finished.
    void Report(std::int64_t done) {
        if (!fProgress.fOnProgress || fHeight <= 0) {
            return;
        }
        const auto percent = static_cast<int>(done * 100 / fHeight);
        if (percent != fLast) {
            fLast = percent;
            fProgress.fOnProgress(percent);
        }
    }

  private:
    const TProgressRec& fProgress;
    std::int32_t fHeight;
    int fLast = -1;
};

}  // namespace quillmere
