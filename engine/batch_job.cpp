#include "engine/batch_job.h"

#include <algorithm>
#include <cstdlib>

#include "engine/action_table.h"

namespace quillmere {

TActionOrder DefaultActionOrder() {
    TActionOrder order;
    std::transform(Actions().begin(), Actions().end(), order.begin(),
                   [](const TAction& action) { return action.PanelName; });
    return order;
}

bool TBatchJob::ActionEnabled(const std::string& action) const {
    const TAction* found = FindAction(action);
    return found != nullptr && found->IsOn(*this);
}

// The new folder starts at the user's home folder: it is what the user owns and expects, and a
// relative path would depend on where the program happened to be started.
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
