/*
 * Works one batch item on a thread of its own, which the constructor starts. It reads the source
 * image or images, applies the job's actions in order, prepares the images for saving and writes
 * them to a temporary file beside the destination; only a fully written, non-empty file is kept as
 * the result. Captions, warnings and action positions are queued under a mutex and collected by
 * the waiting side through Await, which also tells when the work has ended. Cancel only sets a
 * flag, which the steps and the reader check; a cancelled item keeps no result and reports no
 * further warnings.
 */
#include "engine/item_work.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "engine/action_pipeline.h"
#include "engine/action_table.h"
#include "engine/batch_runner.h"
#include "engine/output_naming.h"
#include "engine/output_options.h"
#include "engine/resize_on_load.h"
#include "engine/run_messages.h"
#include "engine/shrink_on_load.h"
#include "io/format_registry.h"
#include "io/image_sequence.h"
#include "io/stream.h"
#include "lang/messages.h"
#include "ops/image_proc.h"
#include "platform/error.h"
#include "platform/processor_info.h"

namespace quillmere {

namespace {

/// How many images the source file holds, where the run can store them all (TIFF pages, GIF
/// frames); 1 for every other image.
std::int32_t SourceImageCount(const TQmBitmap& image) {
    // A count from the reader's parameters is used only for formats that read several images; a
    // count of 0 or below becomes 1.
    const TFormatRecord* format = FormatRecordOf(image.FileType());
    return format != nullptr && format->ReadsSeveralImages && image.Params() != nullptr
               ? std::max(image.Params()->ImageCount, 1)
               : 1;
}

/// Whether the output can keep 16 bits per sample: keep mode and the source's own format write
/// them back as they came, and so does a new format whose writer keeps them, in the standard
/// colour depth; every other output is 8-bit, so the samples are reduced once, while reading.
bool KeepsSixteenBit(const TDestinationSettings& destination) {
    // When the output keeps the source's type, 16-bit samples can be written back unchanged.
    if (destination.KeepMode || !destination.NewExtension) {
        return true;
    }
    const TFormatRecord* format = OutputFormatAt(destination.FormatIndex);
    return destination.Colors == cdStandard && format != nullptr && format->Writer.SixteenBit;
}

/// The file type the item is written as: the source's in keep mode and without a new format.
std::int32_t OutputFileType(const TDestinationSettings& destination, std::int32_t sourceType) {
    // An unknown format index falls back to the source's own type.
    if (destination.KeepMode || !destination.NewExtension) {
        return sourceType;
    }
    const TFormatRecord* format = OutputFormatAt(destination.FormatIndex);
    return format != nullptr ? format->FileType : sourceType;
}

}  // namespace

TItemWork::TItemWork(const TBatchJob& job, const TSourceItem& item, TQmMessageText prefix,
                     std::string destination, std::int32_t threads)
    : fJob(job),
      fItem(item),
      fPrefix(std::move(prefix)),
      fDestination(std::move(destination)),
      fThreads(threads) {
    try {
        // The thread is started in the body, so every member set in the initialiser list is ready
        // before Work runs.
        fThread = std::jthread([this] { Work(); });
    } catch (const std::system_error&) {
        // Here Work runs to its end before the constructor returns, so the first Await already
        // reports the work as ended.
        Work();  // no thread to be had: the item is worked here instead
    }
}

TItemWork::~TItemWork() {
    Cancel();
}

// Besides the checks in StopRequested, the reader stops through readParams.CancelRequest, which
// points at this flag.
void TItemWork::Cancel() {
    fCancel = true;
}

// Waits until the work ends or an event arrives, at most for the timeout. All queued events are
// moved out in their order and added to the caller's vector. Every event is queued before fEnded
// is set under the same mutex, so the call that returns true also delivers the last events.
bool TItemWork::Await(std::chrono::milliseconds timeout, std::vector<TItemEvent>& events) {
    std::unique_lock lock(fMutex);
    fChanged.wait_for(lock, timeout, [this] { return fEnded || !fEvents.empty(); });
    std::move(fEvents.begin(), fEvents.end(), std::back_inserter(events));
    fEvents.clear();
    return fEnded;
}

// Any exception becomes a warning line. fStopped and fResult are set before the locked write of
// fEnded, so a caller that sees the work ended also sees them.
void TItemWork::Work() {
    const TThreadBudgetScope budget(fThreads);
    try {
        WorkUnguarded();
    } catch (const std::exception& error) {
        Warn(TQmMessageText().Msg(MsgErrorFollows).Raw(" (").Append(ErrorDetail(error)).Raw(")"));
    } catch (...) {
        Warn(TQmMessageText().Msg(MsgErrorFollows).Raw(" ()"));
    }
    if (fCancel) {
        // Whatever the work got to, a cancelled item is not put in place.
        fStopped = true;
        fResult.reset();
    }
    const std::lock_guard lock(fMutex);
    fEnded = true;
    fChanged.notify_all();
}

// Images are read, then every image goes through every action, then all are prepared and written.
// The coding warning is given once, however many images miss the coding.
void TItemWork::WorkUnguarded() {
    TQmBitmap first;
    std::vector<TQmBitmap*> images;
    std::vector<std::unique_ptr<TQmBitmap>> sequence;
    if (!ReadImages(first, images, sequence)) {
        return;
    }
    for (TQmBitmap* member : images) {
        if (!ApplyActions(*member)) {
            return;
        }
    }
    if (StopRequested()) {
        return;
    }
    ShowStep(Bold(MsgSaving));
    const TDestinationSettings& destination = fJob.Destination;
    for (TQmBitmap* member : images) {
        PrepareForSaving(*member, destination);
    }
    if (std::any_of(images.begin(), images.end(), [&](const TQmBitmap* member) {
            return MissesRequestedCoding(*member, destination);
        })) {
        Warn(TQmMessageText().Msg(MsgFaxNeedsBlackAndWhite));
    }
    WriteResult(images);
}

bool TItemWork::ReadImages(TQmBitmap& first, std::vector<TQmBitmap*>& images,
                           std::vector<std::unique_ptr<TQmBitmap>>& sequence) {
    first.SetParamsEnabled(true);
    TQmIOParams readParams;
    readParams.SetEnableAdjustOrientation(true);
    readParams.KeepSixteenBit = KeepsSixteenBit(fJob.Destination);
    readParams.CancelRequest = &fCancel;
    // Shrinking and resizing while reading are prepared from the job before the read. fWholeSize
    // is kept for a resize done later on the whole image.
    fWholeSize = PrepareShrinkOnLoad(fJob, fItem, readParams);
    fResizeOnLoad = TResizeOnLoad::For(fJob, fItem, fWholeSize);
    readParams.RowSink = fResizeOnLoad.get();

    TLoadFailure failure;
    if (fItem.IsClipboard()) {
        first.Assign(*fItem.Image);
    } else if (!first.Read(fItem.FileName, &readParams, true)) {
        failure = readParams.LoadFailure;
        first.FreeImage(true);
    } else if (first.IsEmpty()) {
        // An image without pixels (a file that declares a size of 0) cannot be stored either;
        // it is reported like any other image that could not be loaded.
        failure = NoPixelsFailure();
        first.FreeImage(true);
    }
    readParams.RowSink = nullptr;  // the further images of the file are read whole
    if (StopRequested()) {
        return false;
    }
    // This covers both a failed read and an image without pixels. A clipboard item leaves the
    // failure empty, so LoadFailureText may add nothing.
    if (first.IsEmpty()) {
        Warn(Append(TQmMessageText().Msg(MsgLoadFailed), LoadFailureText(failure)));
        return false;
    }
    images = {&first};
    fSourceType = first.FileType();
    return fItem.IsClipboard() || GatherImages(readParams, images, sequence);
}

bool TItemWork::GatherImages(const TQmIOParams& readParams, std::vector<TQmBitmap*>& images,
                             std::vector<std::unique_ptr<TQmBitmap>>& sequence) {
    const TQmBitmap& first = *images.front();
    const std::int32_t sourceCount = SourceImageCount(first);
    if (sourceCount <= 1) {
        return true;
    }
    const bool keepMode = fJob.Destination.KeepMode;
    // When the output cannot hold several images, keep mode refuses the item, because rewriting
    // the source would drop its other images. New mode writes the first image only; a 5-image
    // source gives the count " 4.".
    if (!HoldsSeveralImages(OutputFileType(fJob.Destination, first.FileType()))) {
        if (keepMode) {
            Warn(TQmMessageText().Msg(MsgKeptWhole));
            return false;
        }
        Warn(TQmMessageText()
                 .Msg(MsgImagesLeftOut)
                 .Raw(" " + std::to_string(sourceCount - 1) + "."));
        return true;
    }
    TLoadFailure failure;
    if (!ReadImageSequence(fItem.FileName, first.FileType(), sourceCount, readParams, sequence,
                           failure)) {
        if (StopRequested()) {
            return false;
        }
        const int key = keepMode ? MsgKeptWhole : MsgLoadFailed;
        Warn(Append(TQmMessageText().Msg(key), LoadFailureText(failure)));
        return false;
    }
    // From here on, images points into sequence, which owns the bitmaps and must live as long as
    // they are used.
    images.clear();
    for (const std::unique_ptr<TQmBitmap>& member : sequence) {
        images.push_back(member.get());
    }
    return true;
}

bool TItemWork::ApplyActions(TQmBitmap& image) {
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    for (std::size_t position = 0; position < fJob.ActionOrder.size(); ++position) {
        const std::string& name = fJob.ActionOrder[position];
        // Every name in the order is reported with its 1-based position, even a name that is
        // unknown or switched off.
        Report({TItemEvent::ActionPosition, {}, static_cast<int>(position) + 1, name});
        const TAction* action = FindAction(name);
        if (action == nullptr || !action->IsOn(fJob)) {
            continue;
        }
        if (StopRequested()) {
            return false;
        }
        ShowStep(Bold(action->CaptionKey));
        if (!RunAction(*action, image, proc)) {
            Warn(TQmMessageText().Msg(action->FailureKey));
            return false;
        }
    }
    return true;
}

bool TItemWork::RunAction(const TAction& action, TQmBitmap& image, TImageProc& proc) {
    if (action.Kind != TActionKind::Resize) {
        return action.Apply(image, proc, fJob);
    }
    // Only the first image is read through the row sink. After reset, later images of the same
    // file take the whole-image resize with fWholeSize.
    if (fResizeOnLoad != nullptr && fResizeOnLoad->ScaledBy()) {
        const TResizePlan plan = *fResizeOnLoad->ScaledBy();
        fResizeOnLoad.reset();  // the image was scaled while it was read
        return FinishResizeScaledOnLoad(image, fJob.Resize, plan);
    }
    return ApplyResize(image, fJob.Resize, fWholeSize);
}

bool TItemWork::TranscodeSource(const std::string& path, std::int32_t sourceType) const {
    const TDestinationSettings& destination = fJob.Destination;
    const TFormatRecord* format = OutputFileType(destination, sourceType) != sourceType
                                      ? OutputFormatAt(destination.FormatIndex)
                                      : nullptr;
    // The source is converted directly only when its pixels would come out as read. That means a
    // different output type with a Transcode function, no action switched on, standard colours, no
    // stripping and a file source.
    const bool pixelsAsRead = std::none_of(Actions().begin(), Actions().end(),
                                           [this](const TAction& a) { return a.IsOn(fJob); }) &&
                              destination.Colors == cdStandard && !destination.StripMetadata &&
                              !destination.StripICC;
    if (format == nullptr || format->Transcode == nullptr || !pixelsAsRead || fItem.IsClipboard()) {
        return false;
    }
    try {
        const std::unique_ptr<TQmFileStream> stream = TQmFileStream::Create(path);
        // Closing the stream must succeed too, or the image is written from its pixels.
        return format->Transcode(fItem.FileName, sourceType, destination, *stream) &&
               stream->Close();
    } catch (const EQmError&) {
        return false;  // the image is written from its pixels instead, over what was begun
    }
}

bool TItemWork::WriteResult(const std::vector<TQmBitmap*>& images) {
    auto temporary = std::make_unique<TTemporaryFile>(fDestination);
    TQmBitmap& first = *images.front();
    // A single image first tries direct conversion and then a pixel write of the file type the
    // bitmap carries. Several images go through the sequence writer.
    const bool written = images.size() == 1
                             ? TranscodeSource(temporary->WritePath(), fSourceType) ||
                                   first.Write(temporary->WritePath(), first.FileType(), nullptr)
                             : WriteImageSequence(images, temporary->WritePath(), first.FileType());
    if (StopRequested()) {
        return false;
    }
    if (!written) {
        const int middle = temporary->IsAnonymous() ? MsgJoin : MsgWriteFailedMiddle;
        Warn(TQmMessageText().Msg(middle).Raw(temporary->ShownPath()).Msg(MsgWriteFailedEnd));
        return false;
    }
    // A write that reports success but leaves an empty file is refused too.
    if (temporary->Size() <= 0) {
        Warn(TQmMessageText().Msg(MsgJoin).Raw(fDestination).Msg(MsgEmptyFile));
        return false;
    }
    // fResult is set only here, after a complete write.
    fResult = std::move(temporary);
    return true;
}

bool TItemWork::StopRequested() {
    return fCancel;
}

void TItemWork::Report(TItemEvent event) {
    const std::lock_guard lock(fMutex);
    fEvents.push_back(std::move(event));
    fChanged.notify_all();
}

// After a cancel, no warnings are reported; the runner adds its own cancel line instead.
void TItemWork::Warn(const TQmMessageText& message) {
    if (!fCancel) {
        Report({TItemEvent::Warning, Append(fPrefix, message), 0, {}});
    }
}

void TItemWork::ShowStep(const TQmMessageText& step) {
    Report({TItemEvent::StepCaption, Append(TQmMessageText().Msg(MsgStepCaption), step), 0, {}});
}

}  // namespace quillmere
