#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "engine/batch_runner.h"
#include "lang/message_text.h"

Q_DECLARE_METATYPE(quillmere::TQmMessageText)

namespace quillmere::shell {

/// Runs a job on a worker thread so that the window stays responsive however long one image
/// takes. The runner's callbacks arrive as queued signals on the window's thread, in the order
/// the runner made them; a question blocks the worker until the user has answered it on the
/// window's thread.
class TRunController : public QObject {
    Q_OBJECT
  public:
    using TAsk = std::function<TQuestionAnswer(const TQuestion&)>;

    /// `ask` shows a question on the window's thread.
    explicit TRunController(TAsk ask, QObject* parent = nullptr);
    /// Waits for a run in progress: the run finishes, and no temporary file is left behind.
    ~TRunController() override;

    /// The start checks, on the window's thread; they may switch destination groups on.
    TValidation Validate(TBatchJob& job);
    /// Starts running a copy of `job`, taken here: the window may go on editing its own job
    /// during the run. The action order the runner records goes into `store` when the run has
    /// finished.
    void Start(TBatchJob job, TSettingsStore& store);
    /// Asks the run to stop after the item in progress; ignored when none runs.
    void RequestCancel();
    bool Running() const { return fRunning; }
    /// The result of the last finished run.
    const TBatchResult& Result() const { return fResult; }

  signals:
    void ImageCaption(const quillmere::TQmMessageText& markup);
    void StepCaption(const quillmere::TQmMessageText& markup);
    void Progress(int percent, const QString& countText);
    void WarningLine(const quillmere::TQmMessageText& line, bool atTop);
    void ImageSaved(const QString& destination);
    void Finished();

  private:
    TBatchCallbacks WorkerCallbacks();
    void HandOverCancel();
    void Join();

    TAsk fAsk;
    TBatchRunner fRunner;
    TSettingsStore fRunRecords;
    TSettingsStore* fStore = nullptr;
    TBatchResult fResult;
    std::thread fWorker;
    std::atomic<bool> fCancelRequested{false};
    bool fRunning = false;
};

}  // namespace quillmere::shell
