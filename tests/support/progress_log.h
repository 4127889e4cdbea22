#pragma once

#include <vector>

#include "ops/image_proc.h"

namespace quillmere::testing {

/// Records what a processor reports, in order: each percentage, and FinishMark for
/// OnFinishWork.
struct TProgressLog {
    static constexpr int FinishMark = -1;

    std::vector<int> Events;

    void Attach(TImageProc& proc) {
        proc.SetOnProgress([this](int percent) { Events.push_back(percent); });
        proc.SetOnFinishWork([this] { Events.push_back(FinishMark); });
    }
};

}  // namespace quillmere::testing
