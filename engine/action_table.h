#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/settings_table.h"

namespace quillmere {

class TQmBitmap;
class TImageProc;
struct TBatchJob;

/// The seven actions, in their designed processing order.
enum class TActionKind { Rotate, Colorcurve, AdjustBCS, CutBorders, Resize, Mirror, SharpenBlur };

/// Everything the program knows of one action by name. The job's order, the settings store,
/// job files, the command line and the runner all find an action here.
struct TAction {
    TActionKind Kind;
    /// The action panel's name; it also names the action in the store and in job files.
    const char* PanelName;
    /// The action's name in the command line's --order.
    const char* OptionName;
    /// The job file's key of the on/off switch.
    const char* SwitchKey;
    /// Message key of the panel caption shown while the action runs.
    int CaptionKey;
    /// Message key of the warning when the action answers failure; -1 for actions that never do.
    int FailureKey;
    /// The job's on/off switch of the action.
    TJobField Switch;
    /// Applies the action with the job's settings. Only cut borders and resize answer false;
    /// the others succeed or raise EQmError.
    bool (*Apply)(TQmBitmap& image, TImageProc& proc, const TBatchJob& job);

    bool IsOn(const TBatchJob& job) const;
    void SetOn(TBatchJob& job, bool on) const;
};

inline constexpr std::size_t ActionCount = 7;

/// The actions in their designed order.
const std::array<TAction, ActionCount>& Actions();
const TAction& ActionOf(TActionKind kind);
/// The action of a panel name; null for any other text.
const TAction* FindAction(std::string_view panelName);
/// The switched-on actions the job applies before its resize, in the job's order; nothing when
/// the resize is switched off.
std::optional<std::vector<const TAction*>> ActionsBeforeResize(const TBatchJob& job);

}  // namespace quillmere
