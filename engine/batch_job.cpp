#include "engine/batch_job.h"

#include <cstdlib>

namespace quillmere {

TActionOrder DefaultActionOrder() {
    return {ActionRotate, ActionColorcurve, ActionAdjustBCS,  ActionCutBorders,
            ActionResize, ActionMirror,     ActionSharpenBlur};
}

bool TBatchJob::ActionEnabled(const std::string& action) const {
    if (action == ActionRotate) {
        return Rotate.Enabled;
    }
    if (action == ActionColorcurve) {
        return Colorcurve.Enabled;
    }
    if (action == ActionAdjustBCS) {
        return AdjustBCS.Enabled;
    }
    if (action == ActionCutBorders) {
        return CutBorders.Enabled;
    }
    if (action == ActionResize) {
        return Resize.Enabled;
    }
    if (action == ActionMirror) {
        return Mirror.Enabled;
    }
    return action == ActionSharpenBlur && SharpenBlur.Enabled;
}

// The Windows original defaulted to the top of the system drive; the user's home folder is what
// a Linux user owns and expects.
std::string TDestinationSettings::DefaultNewFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? home : "/";
}

void TDestinationSettings::SetNewFilename(bool on) {
    fNewFilename = on;
    if (on && !fNewName && !fAddString && !fEnumerate) {
        fNewName = true;
    } else if (!on) {
        fNewName = fAddString = fEnumerate = false;
    }
}

void TDestinationSettings::SetNewName(bool on) {
    fNewName = on;
    SyncGroupWithOptions();
}

void TDestinationSettings::SetAddString(bool on) {
    fAddString = on;
    SyncGroupWithOptions();
}

void TDestinationSettings::SetEnumerate(bool on) {
    fEnumerate = on;
    SyncGroupWithOptions();
}

void TDestinationSettings::SyncGroupWithOptions() {
    fNewFilename = fNewName || fAddString || fEnumerate;
}

}  // namespace quillmere
