#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace quillmere {

/// Reports whole percentages of a long operation to a progress event, only when the value
/// changes. Empty events cost one test per call.
class TQmProgressReporter {
  public:
    explicit TQmProgressReporter(const TQmProgressEvent& event) : fEvent(event) {}

    /// Reports trunc(done x 100 / total), scaled into the part first .. first + span of the
    /// whole when the operation has several steps.
    void Report(std::int64_t done, std::int64_t total, int first = 0, int span = 100) {
        if (!fEvent || total <= 0) {
            return;
        }
        const auto percent = static_cast<int>(first + done * span / total);
        if (percent != fLast) {
            fLast = percent;
            fEvent(percent);
        }
    }

  private:
    const TQmProgressEvent& fEvent;
    int fLast = -1;
};

}  // namespace quillmere
