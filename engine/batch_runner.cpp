#include "engine/batch_runner.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>

#include "engine/item_work.h"
#include "engine/job_settings.h"
#include "engine/output_naming.h"
#include "engine/run_messages.h"
#include "lang/messages.h"
#include "platform/file_ops.h"
#include "platform/processor_info.h"
#include "platform/temporary_file.h"

namespace quillmere {

namespace {

constexpr std::int64_t PumpIntervalMs = 75;
/// How long a waiting run sleeps at most between two looks at the user's events.
constexpr std::chrono::milliseconds PumpSlice{75};
/// How long the item in progress may still take to finish after a cancel request.
constexpr std::chrono::milliseconds CancelGrace{500};

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TQuestion StartQuestion(int instruction, int content) {
    TQuestion question;
    question.Kind = qkOkCancel;
    question.Instruction.Msg(instruction);
    question.Content.Msg(content);
    question.Footer.Msg(MsgStartFooter);
    return question;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int FailureKey(TLoadFailureKind kind) {
    switch (kind) {
        case lfCutShort:
            return MsgCutShort;
        case lfUnsupported:
            return MsgUnsupported;
        case lfTooLarge:
            return MsgTooLarge;
        case lfNotThisType:
            return MsgNotThisType;
        case lfNone:
        case lfCancelled:
        case lfOther:
            break;
    }
    return -1;
}

/// The path with every symbolic link and "." or ".." resolved; the path itself where it cannot
/// be resolved (the read then says why).
std::string ResolvedPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? path : resolved.string();
}

/// Where the item is written. Keep mode writes through a symbolic link to the file it names,
/// so that the link stays a link and its target receives the result.
std::string Destination(const TBatchJob& job, const TSourceItem& item, std::int64_t counter,
                        int width) {
    if (job.Destination.KeepMode && !item.IsClipboard()) {
        return ResolvedPath(item.FileName);
    }
    return ComposeDestination(job, item, counter, width);
}

/// The start of every warning line of the item.
TQmMessageText MessagePrefix(const TSourceItem& item, std::size_t index) {
    return item.IsClipboard()
               ? TQmMessageText().Msg(MsgClipboardImage).Raw(std::to_string(index + 1))
               : TQmMessageText().Msg(MsgFile).Raw(item.FileName);
}

/// In keep mode, the items that name a file an earlier item names too (through a link or "..");
/// rewriting that file again would apply the actions twice.
std::vector<bool> KeepModeRepeats(const TBatchJob& job) {
    std::vector<bool> repeated(job.Items.size(), false);
    if (!job.Destination.KeepMode) {
        return repeated;
    }
    std::set<std::string> named;
    for (std::size_t i = 0; i < job.Items.size(); ++i) {
        const TSourceItem& item = job.Items[i];
        repeated[i] = !item.IsClipboard() && !named.insert(ResolvedPath(item.FileName)).second;
    }
    return repeated;
}

/// Whether the item reads a file that an item in flight is about to write: it must wait until
/// that result is in place, to read what one item after the other would have read. Only an
/// existing file can be both, so resolving the paths that exist is enough.
bool ReadsPendingResult(const TSourceItem& item,
                        const std::deque<std::unique_ptr<TItemWork>>& inFlight) {
    if (item.IsClipboard() || inFlight.empty()) {
        return false;
    }
    const std::string source = ResolvedPath(item.FileName);
    return std::any_of(inFlight.begin(), inFlight.end(),
                       [&source](const std::unique_ptr<TItemWork>& work) {
                           return work != nullptr && ResolvedPath(work->Destination()) == source;
                       });
}

}  // namespace

std::int32_t DefaultItemsInFlight() {
    return std::clamp(ProcessorCoreCount(), 1, 4);
}

TQmMessageText LoadFailureText(const TLoadFailure& failure) {
    const int key = FailureKey(failure.Kind);
    TQmMessageText text;
    if (key < 0 && failure.Detail.Empty()) {
        return text;
    }
    text.Raw(" (");
    if (key >= 0) {
        text.Msg(key);
    }
    if (key >= 0 && !failure.Detail.Empty()) {
        text.Raw(": ");
    }
    return text.Append(failure.Detail).Raw(")");
}

std::optional<std::int64_t> ParseEnumerationStart(const std::string& text, std::size_t count) {
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    const std::int64_t last = value + static_cast<std::int64_t>(count) - 1;
    if (value > INT32_MAX || last > INT32_MAX) {
        return std::nullopt;
    }
    return value;
}

TBatchRunner::TBatchRunner(TClock clock)
    : fClock(clock ? std::move(clock) : TClock(SteadyMilliseconds)) {}

// --- Start checks ------------------------------------------------------------------------------

TValidation TBatchRunner::Validate(TBatchJob& job, const TBatchCallbacks& callbacks) const {
    const auto ask = [&callbacks](const TQuestion& question) {
        return callbacks.Question ? callbacks.Question(question) : TQuestionAnswer{};
    };
    // Each start question either abandons the job or switches its group on and keeps the user
    // on the destination page.
    const auto askToSwitchOn = [&ask](int instruction, int content, TFocusField focus,
                                      const std::function<void()>& switchOn) {
        if (ask(StartQuestion(instruction, content)).Button == ButtonCancel) {
            return TValidation{sdAbandon, ffNone};
        }
        switchOn();
        return TValidation{sdStay, focus};
    };
    TDestinationSettings& destination = job.Destination;
    const auto switchOnNewNames = [&destination] { destination.SetNewFilename(true); };

    const bool newMode = !destination.KeepMode;
    if (newMode && !destination.NewFilename() && !destination.NewExtension &&
        !destination.NewFolder) {
        return askToSwitchOn(MsgNoGroupInstruction, MsgNoGroupContent, ffNewName, switchOnNewNames);
    }
    if (job.CurrentSourceType == stClipboard) {
        if (!destination.NewFilename()) {
            return askToSwitchOn(MsgNoGroupInstruction, MsgNoGroupContent, ffNewName,
                                 switchOnNewNames);
        }
        if (!destination.NewExtension) {
            return askToSwitchOn(MsgNeedFormatInstruction, MsgNeedFormatContent, ffFormat,
                                 [&destination] { destination.NewExtension = true; });
        }
        if (!destination.NewFolder) {
            return askToSwitchOn(MsgNeedFolderInstruction, MsgNeedFolderContent, ffFolder,
                                 [&destination] { destination.NewFolder = true; });
        }
    }
    // A name that leaves the destination folder or names no file is refused before anything
    // is read or written.
    if (const std::optional<TNameProblem> problem = DestinationNameProblem(job)) {
        TQuestion question = StartQuestion(MsgBadNameInstruction, MsgBadNameContent);
        question.Content.Raw("\r\n\r\n" + problem->Key + " = \"" + problem->Value + "\"");
        if (ask(question).Button == ButtonCancel) {
            return {sdAbandon, ffNone};
        }
        return {sdStay, ffNewName};
    }
    // The runner numbers the items from the start number on, so it must be a number that every
    // item's number can be written from; nothing is written before it is.
    if (newMode && destination.Enumerate() &&
        !ParseEnumerationStart(destination.EnumerateStart, job.Items.size())) {
        return askToSwitchOn(MsgBadStartInstruction, MsgBadStartContent, ffEnumerationStart, [] {});
    }
    if (newMode && destination.NewName() && !destination.Enumerate() && job.Items.size() > 1) {
        TQuestion question;
        question.Kind = qkAdjustIgnore;
        question.Instruction.Msg(MsgSameNameInstruction);
        question.Content.Msg(MsgSameNameContent).Raw("\r\n\r\n").Msg(MsgSameNameAdvice);
        question.Footer.Msg(MsgSameNameFooter);
        if (ask(question).Button == ButtonAdjust) {
            return {sdStay, ffNewName};
        }
    }
    return {sdStart, ffNone};
}

// --- The run -----------------------------------------------------------------------------------

void TBatchRunner::RequestCancel() {
    if (!fConvertingImages || fConvertImagesCancelled) {
        return;
    }
    fConvertImagesCancelled = true;
    ++fResult.WarningCount;
    const TQmMessageText line = TQmMessageText().Msg(MsgCancelled);
    if (fResult.Warnings.empty()) {
        fResult.Warnings.push_back(line);
        if (fCallbacks->WarningLine) {
            fCallbacks->WarningLine(line, wpAppend);
        }
        return;
    }
    fResult.Warnings.insert(fResult.Warnings.begin(), {line, TQmMessageText()});
    if (fCallbacks->WarningLine) {
        fCallbacks->WarningLine(TQmMessageText(), wpInsertAtTop);
        fCallbacks->WarningLine(line, wpInsertAtTop);
    }
}

void TBatchRunner::SetItemsInFlight(std::int32_t count) {
    fItemsInFlight = std::max(count, 1);
}

void TBatchRunner::AddWarning(TQmMessageText line) {
    ++fResult.WarningCount;
    if (fCallbacks->WarningLine) {
        fCallbacks->WarningLine(line, wpAppend);
    }
    fResult.Warnings.push_back(std::move(line));
}

void TBatchRunner::Pump() {
    const std::int64_t now = fClock();
    if (fLastTick && now - *fLastTick <= PumpIntervalMs) {
        return;
    }
    fLastTick = now;
    if (fCallbacks->PumpEvents) {
        fCallbacks->PumpEvents();
    }
}

TBatchResult TBatchRunner::Run(TBatchJob job, const TBatchCallbacks& callbacks) {
    fCallbacks = &callbacks;
    fResult = TBatchResult{};
    fResult.TotalCount = static_cast<std::int32_t>(job.Items.size());
    fConvertingImages = true;
    fConvertImagesCancelled = false;
    fOverwriteChoice = -1;
    if (callbacks.ImageCaption) {
        callbacks.ImageCaption(TQmMessageText());
    }
    if (callbacks.StepCaption) {
        callbacks.StepCaption(TQmMessageText());
    }

    const TDestinationSettings& destination = job.Destination;
    const std::size_t count = job.Items.size();
    // Validate refuses an unusable start number when enumeration is on; otherwise the number
    // is not used and 1 serves.
    const std::int64_t start = ParseEnumerationStart(destination.EnumerateStart, count).value_or(1);
    const int width = EnumerationWidth(start, count);
    const std::vector<bool> repeated = KeepModeRepeats(job);
    const std::int32_t threadsPerItem = std::max(1, ThreadBudget() / fItemsInFlight);

    // The items being worked on, from item i on; null stands for an item that is not worked.
    TWorks inFlight;
    std::size_t next = 0;
    const auto startWorks = [&] {
        while (next < count && inFlight.size() < static_cast<std::size_t>(fItemsInFlight) &&
               !ReadsPendingResult(job.Items[next], inFlight)) {
            const TSourceItem& item = job.Items[next];
            inFlight.push_back(repeated[next] ? nullptr
                                              : std::make_unique<TItemWork>(
                                                    job, item, MessagePrefix(item, next),
                                                    Destination(job, item, start + next, width),
                                                    threadsPerItem));
            ++next;
        }
    };

    for (std::size_t i = 0; i < count; ++i) {
        startWorks();
        const TSourceItem& item = job.Items[i];
        const std::string number = std::to_string(i + 1);
        if (callbacks.ImageCaption) {
            const std::string shown = item.IsClipboard() ? number : item.FileName;
            callbacks.ImageCaption(
                TQmMessageText().Msg(MsgImageCaption).Raw("<B>" + shown + "</B>"));
        }
        Pump();
        const std::unique_ptr<TItemWork> work = std::move(inFlight.front());
        inFlight.pop_front();
        TSaveOutcome outcome = TSaveOutcome::Failed;
        if (work == nullptr) {
            AddWarning(Append(MessagePrefix(item, i), TQmMessageText().Msg(MsgNamedBefore)));
        } else {
            AwaitWork(*work, inFlight);
            outcome = PutInPlace(*work, destination.KeepMode);
        }
        // Ending here drops the later items' works, which stop and leave no temporary file.
        if (outcome == TSaveOutcome::EndRun) {
            fConvertingImages = false;
            return fResult;
        }
        if (work != nullptr && work->Stopped()) {
            fConvertingImages = false;
            fResult.Finished = false;
            return fResult;
        }
        const auto percent = static_cast<int>(
            std::nearbyint(100.0 * static_cast<double>(i + 1) / static_cast<double>(count)));
        if (callbacks.Progress) {
            callbacks.Progress(percent,
                               "<B>" + number + "</B> / <B>" + std::to_string(count) + "</B>");
        }
        Pump();
        if (fConvertImagesCancelled) {
            fConvertingImages = false;
            fResult.Finished = false;
            return fResult;
        }
    }
    fConvertingImages = false;
    return fResult;
}

void TBatchRunner::AwaitWork(TItemWork& work, TWorks& later) {
    std::optional<std::chrono::steady_clock::time_point> stopAt;
    std::vector<TItemEvent> events;
    for (;;) {
        if (fConvertImagesCancelled) {
            for (const std::unique_ptr<TItemWork>& other : later) {
                if (other != nullptr) {
                    other->Cancel();
                }
            }
            const auto now = std::chrono::steady_clock::now();
            if (!stopAt) {
                stopAt = now + CancelGrace;
            } else if (now >= *stopAt) {
                work.Cancel();
            }
        }
        const bool ended = work.Await(PumpSlice, events);
        // Events that came pump as they are passed on; a quiet wait pumps by itself.
        const bool quiet = events.empty();
        for (const TItemEvent& event : events) {
            PassOn(event);
        }
        events.clear();
        if (ended) {
            return;
        }
        if (quiet) {
            Pump();
        }
    }
}

void TBatchRunner::PassOn(const TItemEvent& event) {
    switch (event.Kind) {
        case TItemEvent::StepCaption:
            if (fCallbacks->StepCaption) {
                fCallbacks->StepCaption(event.Text);
            }
            Pump();
            break;
        case TItemEvent::Warning:
            AddWarning(event.Text);
            break;
        case TItemEvent::ActionPosition:
            WriteActionPosition(*fSettings, event.Position, event.ActionName);
            break;
    }
}

TBatchRunner::TSaveOutcome TBatchRunner::PutInPlace(TItemWork& work, bool keepMode) {
    TTemporaryFile* temporary = work.Result();
    if (temporary == nullptr) {
        return TSaveOutcome::Failed;
    }
    const std::string& destination = work.Destination();
    try {
        // Keep mode replaces its source by design. New mode replaces an existing entry only
        // after the overwrite answer allowed it; one that appears while the item is written
        // (another run into the same folder) is asked about like one that was there before.
        TMoveOutcome moved = moDestinationExists;
        if (keepMode || !EntryExists(destination)) {
            moved = temporary->MoveTo(destination, keepMode);
        }
        if (moved == moDestinationExists) {
            bool endRun = false;
            if (!MayOverwrite(work.Prefix(), destination, endRun)) {
                return endRun ? TSaveOutcome::EndRun : TSaveOutcome::Failed;
            }
            moved = temporary->MoveTo(destination, true);
        }
        if (moved != moMoved) {
            AddWarning(Append(work.Prefix(),
                              TQmMessageText().Msg(MsgJoin).Raw(destination).Msg(MsgMoveFailed)));
            return TSaveOutcome::Failed;
        }
    } catch (const std::exception& error) {
        AddWarning(Append(
            work.Prefix(),
            TQmMessageText().Msg(MsgErrorFollows).Raw(" (").Append(ErrorDetail(error)).Raw(")")));
        return TSaveOutcome::Failed;
    }
    ++fResult.SavedCount;
    fResult.SavedFiles.push_back(destination);
    if (fCallbacks->ImageSaved) {
        fCallbacks->ImageSaved(destination);
    }
    return TSaveOutcome::Saved;
}

bool TBatchRunner::MayOverwrite(const TQmMessageText& prefix, const std::string& destination,
                                bool& endRun) {
    const TQmMessageText notOverwritten =
        Append(prefix, TQmMessageText().Msg(MsgJoin).Raw(destination).Msg(MsgNotOverwritten));
    if (fOverwriteChoice == OverwriteAll) {
        return true;
    }
    if (fOverwriteChoice == OverwriteNever) {
        AddWarning(notOverwritten);
        return false;
    }
    TQuestion question;
    question.Kind = qkOverwrite;
    question.Instruction.Msg(MsgOverwriteBefore)
        .Raw(FileNameOf(destination))
        .Msg(MsgOverwriteAfter);
    question.Content.Msg(MsgOverwriteContent);
    question.Footer.Msg(MsgOverwriteFooter);
    question.DefaultRadio = OverwriteThis;
    const TQuestionAnswer answer =
        fCallbacks->Question ? fCallbacks->Question(question) : TQuestionAnswer{};
    if (answer.Button != ButtonOK) {
        fConvertImagesCancelled = true;
        endRun = true;
        return false;
    }
    fOverwriteChoice = answer.Radio;
    if (answer.Radio == OverwriteAll || answer.Radio == OverwriteThis) {
        return true;
    }
    AddWarning(notOverwritten);
    return false;
}

}  // namespace quillmere
