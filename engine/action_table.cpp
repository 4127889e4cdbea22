/*
 * Holds one record per action and the lookups over them: by kind (array index), by panel name
 * (linear search), and over a job's own order. Each record ties together the action's names, its
 * message keys, its on/off switch and its apply function. The runner, store and job files reach
 * the action code through these records.
 */
#include "engine/action_table.h"

#include <algorithm>

#include "engine/action_pipeline.h"
#include "engine/batch_job.h"
#include "engine/job_fields.h"
#include "lang/message_keys.h"

namespace quillmere {

namespace {

/// The FailureKey of an action that cannot fail.
constexpr int NoFailure = -1;

// Builds the job field for a settings group's Enabled member, so each record's switch reads and
// writes job.<group>.Enabled.
template <auto Settings>
constexpr TJobField SwitchOf() {
    return fields::Plain<Settings, &fields::TGroupType<Settings>::Enabled>();
}

// Entries must stay in TActionKind order, since ActionOf indexes this array by the kind's number.
// Entries whose apply always returns true carry NoFailure.
constexpr std::array<TAction, ActionCount> ActionTable = {{
    {TActionKind::Rotate, ActionRotate, "rotate", "BatchRotateOn", MsgRotateCaption, NoFailure,
     SwitchOf<&TBatchJob::Rotate>(),
     [](TQmBitmap&, TImageProc& proc, const TBatchJob& job) {
         ApplyRotate(proc, job.Rotate);
         return true;
     }},
    {TActionKind::Colorcurve, ActionColorcurve, "curve", "BatchColorcurveOn", MsgColorcurveCaption,
     NoFailure, SwitchOf<&TBatchJob::Colorcurve>(),
     [](TQmBitmap& image, TImageProc&, const TBatchJob& job) {
         ApplyColorCurve(image, job.Colorcurve);
         return true;
     }},
    {TActionKind::AdjustBCS, ActionAdjustBCS, "bcs", "BatchAdjustBCSOn", MsgAdjustBCSCaption,
     NoFailure, SwitchOf<&TBatchJob::AdjustBCS>(),
     [](TQmBitmap&, TImageProc& proc, const TBatchJob& job) {
         ApplyAdjustBCS(proc, job.AdjustBCS);
         return true;
     }},
    {TActionKind::CutBorders, ActionCutBorders, "borders", "BatchCutBordersOn",
     MsgCutBordersCaption, MsgCutBordersFailed, SwitchOf<&TBatchJob::CutBorders>(),
     [](TQmBitmap& image, TImageProc&, const TBatchJob& job) {
         return ApplyCutBorders(image, job.CutBorders);
     }},
    {TActionKind::Resize, ActionResize, "resize", "BatchResizeOn", MsgResizeCaption,
     MsgResizeFailed, SwitchOf<&TBatchJob::Resize>(),
     [](TQmBitmap& image, TImageProc&, const TBatchJob& job) {
         // No whole size is passed, so the resize is planned for the image as it stands.
         return ApplyResize(image, job.Resize);
     }},
    {TActionKind::Mirror, ActionMirror, "mirror", "BatchMirrorOn", MsgMirrorCaption, NoFailure,
     SwitchOf<&TBatchJob::Mirror>(),
     [](TQmBitmap&, TImageProc& proc, const TBatchJob& job) {
         ApplyMirror(proc, job.Mirror);
         return true;
     }},
    {TActionKind::SharpenBlur, ActionSharpenBlur, "sharpen", "BatchSharpenBlurOn",
     MsgSharpenBlurCaption, NoFailure, SwitchOf<&TBatchJob::SharpenBlur>(),
     [](TQmBitmap&, TImageProc& proc, const TBatchJob& job) {
         ApplySharpenBlur(proc, job.SharpenBlur);
         return true;
     }},
}};

}  // namespace

bool TAction::IsOn(const TBatchJob& job) const {
    // std::get raises std::bad_variant_access unless the field's value holds a bool.
    return std::get<bool>(*Switch.Get(job));
}

void TAction::SetOn(TBatchJob& job, bool on) const {
    Switch.Set(job, TSettingValue(on));
}

const std::array<TAction, ActionCount>& Actions() {
    return ActionTable;
}

const TAction& ActionOf(TActionKind kind) {
    // There is no bounds check, so kind must be one of the seven enumerators.
    return ActionTable[static_cast<std::size_t>(kind)];
}

const TAction* FindAction(std::string_view panelName) {
    // Compares by content against each entry's panel name. An unknown name gives null, which
    // ApplyAction treats as success.
    const auto found =
        std::find_if(ActionTable.begin(), ActionTable.end(),
                     [&](const TAction& action) { return panelName == action.PanelName; });
    return found == ActionTable.end() ? nullptr : &*found;
}

// Unknown or switched-off names are skipped. For the order rotate(on), resize(on), mirror(on) it
// returns {rotate}. With resize first it returns an empty vector. With resize off it returns
// nothing at all.
std::optional<std::vector<const TAction*>> ActionsBeforeResize(const TBatchJob& job) {
    std::vector<const TAction*> before;
    for (const std::string& name : job.ActionOrder) {
        const TAction* action = FindAction(name);
        if (action == nullptr || !action->IsOn(job)) {
            continue;
        }
        if (action->Kind == TActionKind::Resize) {
            return before;
        }
        before.push_back(action);
    }
    return std::nullopt;
}

}  // namespace quillmere
