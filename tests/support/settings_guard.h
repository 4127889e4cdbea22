#pragma once

#include "image/global_settings.h"
#include "image/memory_block.h"

namespace quillmere::testing {

/// Restores the global settings and the allocation gate when a test ends.
class TSettingsGuard {
  public:
    TSettingsGuard() : fSaved(QmGlobalSettings()) {}
    ~TSettingsGuard() {
        QmGlobalSettings() = fSaved;
        SetAllocationGate(nullptr);
    }
    TSettingsGuard(const TSettingsGuard&) = delete;
    TSettingsGuard& operator=(const TSettingsGuard&) = delete;

  private:
    TQmGlobalSettings fSaved;
};

}  // namespace quillmere::testing
