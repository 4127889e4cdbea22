#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/batch_job.h"
#include "engine/settings_store.h"
#include "io/load_failure.h"
#include "lang/message_text.h"

namespace quillmere {

/// The three kinds of question the runner asks, each with its fixed buttons.
enum TQuestionKind {
    qkOkCancel,      // "OK" 100, "Abbrechen" 101
    qkAdjustIgnore,  // "Anpassen" 100, "Ignorieren" 101
    qkOverwrite      // "OK" 100, "Abbrechen" 101; radio choices 200 to 203
};

inline constexpr int ButtonOK = 100;
inline constexpr int ButtonCancel = 101;
inline constexpr int ButtonAdjust = 100;
inline constexpr int ButtonIgnore = 101;
inline constexpr int OverwriteAll = 200;
inline constexpr int OverwriteThis = 201;
inline constexpr int OverwriteNotThis = 202;
inline constexpr int OverwriteNever = 203;

struct TQuestion {
    TQuestionKind Kind = qkOkCancel;
    TQmMessageText Instruction;
    TQmMessageText Content;
    TQmMessageText Footer;
    /// The preselected radio choice of the overwrite question.
    int DefaultRadio = OverwriteThis;
};

struct TQuestionAnswer {
    int Button = ButtonCancel;
    int Radio = OverwriteThis;
};

enum TWarningPosition { wpAppend, wpInsertAtTop };

/// How the runner talks to whoever shows the run. Every callback is optional and is called on
/// the thread that runs the job.
struct TBatchCallbacks {
    std::function<void(const TQmMessageText&)> ImageCaption;
    std::function<void(const TQmMessageText&)> StepCaption;
    std::function<void(int percent, const std::string& countText)> Progress;
    /// Lets pending user input run; it may call RequestCancel.
    std::function<void()> PumpEvents;
    /// Without a handler every question is answered with its cancel button.
    std::function<TQuestionAnswer(const TQuestion&)> Question;
    std::function<void(const TQmMessageText&, TWarningPosition)> WarningLine;
    std::function<void(const std::string& destination)> ImageSaved;
};

/// What the start checks decided.
enum TStartDecision {
    sdStart,   // run the job
    sdStay,    // stay on the destination page; a setting was switched on or needs a change
    sdAbandon  // the user gave the job up
};

/// The field the destination page should show after an sdStay.
enum TFocusField { ffNone, ffNewName, ffFormat, ffFolder, ffEnumerationStart };

struct TValidation {
    TStartDecision Decision = sdStart;
    TFocusField Focus = ffNone;
};

/// What a run leaves for the results page.
struct TBatchResult {
    /// True when the list was finished or the run ended through the overwrite question; false
    /// when a cancel request stopped it.
    bool Finished = true;
    std::int32_t SavedCount = 0;
    std::int32_t TotalCount = 0;
    std::int32_t WarningCount = 0;
    std::vector<TQmMessageText> Warnings;
    std::vector<std::string> SavedFiles;
};

struct TItemEvent;
class TItemWork;

/// How many items a run works on at once unless told otherwise: one per processor core, at most 4.
std::int32_t DefaultItemsInFlight();

/// Runs a job: loads each item, applies the actions, writes the result through a temporary file
/// beside its destination and asks before replacing an existing file. It knows nothing of
/// windows; everything it shows or asks goes through the callbacks.
///
/// Several items may be worked on at once, each on a thread of its own, but the run shows and
/// decides everything in list order: captions, warnings, questions and results come exactly as
/// if the items were worked one after the other.
class TBatchRunner {
  public:
    using TClock = std::function<std::int64_t()>;

    /// `clock` gives milliseconds for the event pump's throttle; by default a steady clock.
    explicit TBatchRunner(TClock clock = {});
    TBatchRunner(const TBatchRunner&) = delete;
    TBatchRunner& operator=(const TBatchRunner&) = delete;

    /// The start checks, in order; may switch destination groups on. Questions go through
    /// `callbacks.Question`.
    TValidation Validate(TBatchJob& job, const TBatchCallbacks& callbacks) const;
    /// Processes every item of the job. The run works on a copy of its own, taken here: the
    /// caller's job may change or go away meanwhile (from a callback, or from another thread)
    /// without reaching the run.
    TBatchResult Run(TBatchJob job, const TBatchCallbacks& callbacks);
    /// Stops the run after the item in progress; ignored when no run is in progress. An item
    /// that does not finish within half a second of the request is abandoned.
    void RequestCancel();

    /// How many items a run works on at once (at least 1).
    void SetItemsInFlight(std::int32_t count);
    std::int32_t ItemsInFlight() const { return fItemsInFlight; }

    bool ConvertingImages() const { return fConvertingImages; }

    /// Where the runner records the action order of every image (`Pos1` ... `Pos7`); without
    /// one the records stay in a store of the runner's own, in memory. The store must outlive
    /// the runs.
    void SetSettingsStore(TSettingsStore& store) { fSettings = &store; }
    const TSettingsStore& SettingsStore() const { return *fSettings; }

  private:
    enum class TSaveOutcome { Saved, Failed, EndRun };
    using TWorks = std::deque<std::unique_ptr<TItemWork>>;

    /// Waits for the item's work, passing on what it reports as it comes and letting the
    /// user's events run meanwhile. After a cancel request the later items stop at once and
    /// this one gets a moment to finish before it is stopped too.
    void AwaitWork(TItemWork& work, TWorks& later);
    void PassOn(const TItemEvent& event);
    /// Moves the item's finished result into place, asking first where it would replace a file.
    TSaveOutcome PutInPlace(TItemWork& work, bool keepMode);
    void AddWarning(TQmMessageText line);
    void Pump();
    bool MayOverwrite(const TQmMessageText& prefix, const std::string& destination, bool& endRun);

    TClock fClock;
    std::int32_t fItemsInFlight = DefaultItemsInFlight();
    TSettingsStore fOwnSettings;
    TSettingsStore* fSettings = &fOwnSettings;
    const TBatchCallbacks* fCallbacks = nullptr;
    TBatchResult fResult;
    bool fConvertingImages = false;
    bool fConvertImagesCancelled = false;
    std::optional<std::int64_t> fLastTick;
    int fOverwriteChoice = -1;
};

/// Why a file could not be loaded, as the warning line shows it after the designed message:
/// " (" + reason + ")", the common reasons in the user's language with the reader's detail in
/// English; empty when the reader gave no reason.
TQmMessageText LoadFailureText(const TLoadFailure& failure);

/// The enumeration start as the runner needs it: a decimal number from which `count` items can
/// be numbered without leaving the 32-bit range; nothing when the text is not such a number.
std::optional<std::int64_t> ParseEnumerationStart(const std::string& text, std::size_t count);

}  // namespace quillmere
