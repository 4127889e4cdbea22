#include "engine/batch_runner.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <span>

#include "engine/action_pipeline.h"
#include "engine/action_table.h"
#include "engine/job_settings.h"
#include "engine/output_naming.h"
#include "io/file_types.h"
#include "io/image_sequence.h"
#include "io/io_params.h"
#include "lang/messages.h"
#include "ops/image_proc.h"
#include "platform/file_ops.h"
#include "platform/temporary_file.h"

namespace quillmere {

namespace {

// Message keys of the language files.
enum : int {
    MsgClipboardImage = 9,
    MsgLoadFailed = 10,
    MsgFile = 11,
    MsgWriteFailedMiddle = 20,
    MsgWriteFailedEnd = 21,
    MsgJoin = 22,
    MsgOverwriteBefore = 23,
    MsgOverwriteAfter = 24,
    MsgOverwriteContent = 25,
    MsgOverwriteFooter = 26,
    MsgNotOverwritten = 27,
    MsgMoveFailed = 28,
    MsgEmptyFile = 29,
    MsgErrorFollows = 30,
    MsgNoGroupInstruction = 40,
    MsgNoGroupContent = 41,
    MsgStartFooter = 42,
    MsgNeedFormatInstruction = 43,
    MsgNeedFormatContent = 44,
    MsgNeedFolderInstruction = 57,
    MsgNeedFolderContent = 58,
    MsgCancelled = 64,
    MsgSameNameInstruction = 66,
    MsgSameNameContent = 67,
    MsgSameNameFooter = 68,
    MsgSameNameAdvice = 69,
    MsgImageCaption = 70,
    MsgStepCaption = 71,
    MsgSaving = 72,
    MsgBadNameInstruction = 111,
    MsgBadNameContent = 112,
    MsgBadStartInstruction = 113,
    MsgBadStartContent = 114,
    MsgCutShort = 115,
    MsgUnsupported = 116,
    MsgTooLarge = 117,
    MsgNotThisType = 118,
    MsgImagesLeftOut = 119,
    MsgKeptWhole = 120,
    MsgNamedBefore = 121
};

constexpr std::int64_t PumpIntervalMs = 75;

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TQmMessageText Bold(int key) {
    return TQmMessageText().Raw("<B>").Msg(key).Raw("</B>");
}

TQmMessageText Append(TQmMessageText text, const TQmMessageText& more) {
    text.Append(more);
    return text;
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
        case lfOther:
            break;
    }
    return -1;
}

/// How many images the source file holds, where the run can store them all: TIFF pages and
/// GIF frames; 1 for every other image.
std::int32_t SourceImageCount(const TQmBitmap& image) {
    const bool multiImageFormat = image.FileType() == qmftTIFF || image.FileType() == qmftGIF;
    return multiImageFormat && image.Params() != nullptr ? std::max(image.Params()->ImageCount, 1)
                                                         : 1;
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

/// Whether the output can keep 16 bits per sample: keep mode and the source's own format write
/// them back as they came (TIFF, PNG), and so does a new TIFF or PNG in the standard colour
/// depth; every other output is 8-bit, so the samples are reduced once, while reading.
bool KeepsSixteenBit(const TDestinationSettings& destination) {
    if (destination.KeepMode || !destination.NewExtension) {
        return true;
    }
    const TOutputFormat* format = OutputFormatAt(destination.FormatIndex);
    return destination.Colors == cdStandard && format != nullptr &&
           (format->FileType == qmftTIFF || format->FileType == qmftPNG);
}

/// The file type the item is written as: the source's in keep mode and without a new format.
std::int32_t OutputFileType(const TDestinationSettings& destination, std::int32_t sourceType) {
    if (destination.KeepMode || !destination.NewExtension) {
        return sourceType;
    }
    const TOutputFormat* format = OutputFormatAt(destination.FormatIndex);
    return format != nullptr ? format->FileType : sourceType;
}

}  // namespace

TQmMessageText LoadFailureText(const TLoadFailure& failure) {
    const int key = FailureKey(failure.Kind);
    TQmMessageText text;
    if (key < 0 && failure.Detail.empty()) {
        return text;
    }
    text.Raw(" (");
    if (key >= 0) {
        text.Msg(key);
    }
    if (!failure.Detail.empty()) {
        text.Raw((key >= 0 ? ": " : "") + failure.Detail);
    }
    return text.Raw(")");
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

TBatchResult TBatchRunner::Run(const TBatchJob& job, const TBatchCallbacks& callbacks) {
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
    std::int64_t counter = start;
    // The files keep mode has rewritten, by their resolved paths.
    std::set<std::string> keptFiles;

    for (std::size_t i = 0; i < count; ++i) {
        const TSourceItem& item = job.Items[i];
        const std::string number = std::to_string(i + 1);
        const TQmMessageText prefix = item.IsClipboard()
                                          ? TQmMessageText().Msg(MsgClipboardImage).Raw(number)
                                          : TQmMessageText().Msg(MsgFile).Raw(item.FileName);
        if (callbacks.ImageCaption) {
            const std::string shown = item.IsClipboard() ? number : item.FileName;
            callbacks.ImageCaption(
                TQmMessageText().Msg(MsgImageCaption).Raw("<B>" + shown + "</B>"));
        }
        Pump();
        bool endRun = false;
        if (destination.KeepMode && !item.IsClipboard() &&
            !keptFiles.insert(ResolvedPath(item.FileName)).second) {
            // Rewriting the same file again would apply the actions twice.
            AddWarning(Append(prefix, TQmMessageText().Msg(MsgNamedBefore)));
        } else {
            try {
                endRun = ProcessItem(job, item, prefix, Destination(job, item, counter, width)) ==
                         TSaveOutcome::EndRun;
            } catch (const std::exception& error) {
                AddWarning(Append(prefix, TQmMessageText()
                                              .Msg(MsgErrorFollows)
                                              .Raw(" (")
                                              .Append(ErrorDetail(error))
                                              .Raw(")")));
            } catch (...) {
                AddWarning(Append(prefix, TQmMessageText().Msg(MsgErrorFollows).Raw(" ()")));
            }
        }
        if (endRun) {
            fConvertingImages = false;
            return fResult;
        }
        ++counter;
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

TBatchRunner::TSaveOutcome TBatchRunner::ProcessItem(const TBatchJob& job, const TSourceItem& item,
                                                     const TQmMessageText& prefix,
                                                     const std::string& target) {
    TQmBitmap image;
    image.SetParamsEnabled(true);
    TQmIOParams readParams;
    readParams.SetEnableAdjustOrientation(true);
    readParams.KeepSixteenBit = KeepsSixteenBit(job.Destination);

    TLoadFailure failure;
    if (item.IsClipboard()) {
        image.Assign(*item.Image);
    } else if (!image.Read(item.FileName, &readParams, true)) {
        failure = readParams.LoadFailure;
        image.FreeImage(true);
    } else if (image.IsEmpty()) {
        // An image without pixels (a file that declares a size of 0) cannot be stored either;
        // it is reported like any other image that could not be loaded.
        failure = {lfOther, "the image has no pixels"};
        image.FreeImage(true);
    }
    if (image.IsEmpty()) {
        AddWarning(
            Append(prefix, Append(TQmMessageText().Msg(MsgLoadFailed), LoadFailureText(failure))));
        return TSaveOutcome::Failed;
    }

    std::vector<std::unique_ptr<TQmBitmap>> sequence;
    std::vector<TQmBitmap*> images = {&image};
    if (!item.IsClipboard() && !GatherImages(job, item, prefix, readParams, images, sequence)) {
        return TSaveOutcome::Failed;
    }

    for (TQmBitmap* member : images) {
        if (!ApplyActions(job, *member, prefix)) {
            return TSaveOutcome::Failed;
        }
    }

    if (fCallbacks->StepCaption) {
        fCallbacks->StepCaption(Append(TQmMessageText().Msg(MsgStepCaption), Bold(MsgSaving)));
    }
    Pump();
    const TDestinationSettings& destination = job.Destination;
    for (TQmBitmap* member : images) {
        PrepareForSaving(*member, destination);
    }
    return Save(images, prefix, target, destination.KeepMode);
}

bool TBatchRunner::GatherImages(const TBatchJob& job, const TSourceItem& item,
                                const TQmMessageText& prefix, const TQmIOParams& readParams,
                                std::vector<TQmBitmap*>& images,
                                std::vector<std::unique_ptr<TQmBitmap>>& sequence) {
    const TQmBitmap& first = *images.front();
    const std::int32_t sourceCount = SourceImageCount(first);
    if (sourceCount <= 1) {
        return true;
    }
    const bool keepMode = job.Destination.KeepMode;
    if (!HoldsSeveralImages(OutputFileType(job.Destination, first.FileType()))) {
        if (keepMode) {
            AddWarning(Append(prefix, TQmMessageText().Msg(MsgKeptWhole)));
            return false;
        }
        AddWarning(Append(prefix, TQmMessageText()
                                      .Msg(MsgImagesLeftOut)
                                      .Raw(" " + std::to_string(sourceCount - 1) + ".")));
        return true;
    }
    TLoadFailure failure;
    if (!ReadImageSequence(item.FileName, first.FileType(), sourceCount, readParams, sequence,
                           failure)) {
        const int key = keepMode ? MsgKeptWhole : MsgLoadFailed;
        AddWarning(Append(prefix, Append(TQmMessageText().Msg(key), LoadFailureText(failure))));
        return false;
    }
    images.clear();
    for (const std::unique_ptr<TQmBitmap>& member : sequence) {
        images.push_back(member.get());
    }
    return true;
}

bool TBatchRunner::ApplyActions(const TBatchJob& job, TQmBitmap& image,
                                const TQmMessageText& prefix) {
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    for (std::size_t position = 0; position < job.ActionOrder.size(); ++position) {
        const std::string& name = job.ActionOrder[position];
        WriteActionPosition(*fSettings, static_cast<int>(position) + 1, name);
        const TAction* action = FindAction(name);
        if (action == nullptr || !action->IsOn(job)) {
            continue;
        }
        if (fCallbacks->StepCaption) {
            fCallbacks->StepCaption(
                Append(TQmMessageText().Msg(MsgStepCaption), Bold(action->CaptionKey)));
        }
        Pump();
        if (!action->Apply(image, proc, job)) {
            AddWarning(Append(prefix, TQmMessageText().Msg(action->FailureKey)));
            return false;
        }
    }
    return true;
}

TBatchRunner::TSaveOutcome TBatchRunner::Save(std::span<TQmBitmap* const> images,
                                              const TQmMessageText& prefix,
                                              const std::string& destination, bool keepMode) {
    TTemporaryFile temporary(destination);
    TQmBitmap& first = *images.front();
    const bool written =
        images.size() == 1 ? first.Write(temporary.WritePath(), first.FileType(), nullptr)
                           : WriteImageSequence(images, temporary.WritePath(), first.FileType());
    if (!written) {
        const int middle = temporary.IsAnonymous() ? MsgJoin : MsgWriteFailedMiddle;
        AddWarning(
            Append(prefix,
                   TQmMessageText().Msg(middle).Raw(temporary.ShownPath()).Msg(MsgWriteFailedEnd)));
        return TSaveOutcome::Failed;
    }
    if (temporary.Size() <= 0) {
        AddWarning(
            Append(prefix, TQmMessageText().Msg(MsgJoin).Raw(destination).Msg(MsgEmptyFile)));
        return TSaveOutcome::Failed;
    }
    // Keep mode replaces its source by design. New mode replaces an existing entry only after the
    // overwrite answer allowed it; one that appears while the item is written (another run into
    // the same folder) is asked about like one that was there before.
    TMoveOutcome moved = moDestinationExists;
    if (keepMode || !EntryExists(destination)) {
        moved = temporary.MoveTo(destination, keepMode);
    }
    if (moved == moDestinationExists) {
        bool endRun = false;
        if (!MayOverwrite(prefix, destination, endRun)) {
            return endRun ? TSaveOutcome::EndRun : TSaveOutcome::Failed;
        }
        moved = temporary.MoveTo(destination, true);
    }
    if (moved != moMoved) {
        AddWarning(
            Append(prefix, TQmMessageText().Msg(MsgJoin).Raw(destination).Msg(MsgMoveFailed)));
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
