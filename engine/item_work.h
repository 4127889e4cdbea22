#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/action_table.h"
#include "engine/batch_job.h"
#include "engine/resize_on_load.h"
#include "io/io_params.h"
#include "lang/message_text.h"
#include "platform/temporary_file.h"

namespace quillmere {

/// Something an item's work shows or records, held until the runner passes it on: the runner
/// passes on the events of the items in list order, whatever order the work was done in.
struct TItemEvent {
    enum TKind { StepCaption, Warning, ActionPosition };
    TKind Kind = Warning;
    /// The caption or the warning line.
    TQmMessageText Text;
    /// ActionPosition: the 1-based place of `ActionName` in the job's order.
    int Position = 0;
    std::string ActionName;
};

/// One item of a run, worked on a thread of its own: read, the switched-on actions applied and
/// the result written to a temporary file beside its destination. Moving the file into place,
/// and asking before it replaces anything, is left to the runner, which does it in list order.
class TItemWork {
  public:
    /// Starts the work at once. Operations on the item may use `threads` threads. `job` and
    /// `item` (one of its items) must outlive the work and stay unchanged: the run's own copy of
    /// the job.
    TItemWork(const TBatchJob& job, const TSourceItem& item, TQmMessageText prefix,
              std::string destination, std::int32_t threads);
    /// Stops work that still runs; a result that was not taken is removed.
    ~TItemWork();
    TItemWork(const TItemWork&) = delete;
    TItemWork& operator=(const TItemWork&) = delete;

    /// Asks the work to stop at its next check. Work that stops for it reports nothing more and
    /// leaves no result.
    void Cancel();
    /// Waits at most `timeout` for the work to end and moves what it reported meanwhile to the
    /// end of `events`; true once the work has ended.
    bool Await(std::chrono::milliseconds timeout, std::vector<TItemEvent>& events);

    /// After the work has ended: the temporary file holding the result, or null when the item
    /// failed (its warning is among the events) or stopped for a cancel request.
    TTemporaryFile* Result() const { return fResult.get(); }
    /// After the work has ended: true when it stopped for a cancel request.
    bool Stopped() const { return fStopped; }

    const std::string& Destination() const { return fDestination; }
    const TQmMessageText& Prefix() const { return fPrefix; }

  private:
    void Work();
    void WorkUnguarded();
    /// Reads the item into `images`: the first image into `first`, every image of a multi-image
    /// source into `sequence` where the output holds them all. False when the item ends here.
    bool ReadImages(TQmBitmap& first, std::vector<TQmBitmap*>& images,
                    std::vector<std::unique_ptr<TQmBitmap>>& sequence);
    bool GatherImages(const TQmIOParams& readParams, std::vector<TQmBitmap*>& images,
                      std::vector<std::unique_ptr<TQmBitmap>>& sequence);
    bool ApplyActions(TQmBitmap& image);
    /// One switched-on action; the resize only finishes where the read scaled the image.
    bool RunAction(const TAction& action, TQmBitmap& image, TImageProc& proc);
    bool WriteResult(const std::vector<TQmBitmap*>& images);
    /// Writes the source file's coded data in the new format instead of the image, where the
    /// format's record can and the image is the source's own: a file whose pixels no action,
    /// colour depth or stripping changes. False, having written nothing that stays, otherwise.
    bool TranscodeSource(const std::string& path, std::int32_t sourceType) const;

    /// True when a cancel request came; the work then stops without a word.
    bool StopRequested();
    void Report(TItemEvent event);
    void Warn(const TQmMessageText& message);
    void ShowStep(const TQmMessageText& step);

    const TBatchJob& fJob;
    const TSourceItem& fItem;
    const TQmMessageText fPrefix;
    const std::string fDestination;
    const std::int32_t fThreads;
    std::atomic<bool> fCancel{false};
    bool fStopped = false;
    std::unique_ptr<TTemporaryFile> fResult;
    std::unique_ptr<TResizeOnLoad> fResizeOnLoad;
    // The size the image would have at the resize if read whole, where fast mode read less.
    std::optional<TResizeTarget> fWholeSize;
    /// The file type the source was read as.
    std::int32_t fSourceType = 0;

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<TItemEvent> fEvents;
    bool fEnded = false;

    // Last, so that the thread has ended before anything it uses goes.
    std::jthread fThread;
};

}  // namespace quillmere
