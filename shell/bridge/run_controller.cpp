#include "shell/bridge/run_controller.h"

#include <QMetaObject>

#include "engine/job_settings.h"

namespace quillmere::shell {

TRunController::TRunController(TAsk ask, QObject* parent) : QObject(parent), fAsk(std::move(ask)) {
    qRegisterMetaType<TQmMessageText>();
}

TRunController::~TRunController() {
    Join();
}

void TRunController::Join() {
    if (fWorker.joinable()) {
        fWorker.join();
    }
}

TValidation TRunController::Validate(TBatchJob& job) {
    TBatchCallbacks callbacks;
    callbacks.Question = fAsk;
    return fRunner.Validate(job, callbacks);
}

TBatchCallbacks TRunController::WorkerCallbacks() {
    TBatchCallbacks callbacks;
    callbacks.ImageCaption = [this](const TQmMessageText& text) { emit ImageCaption(text); };
    callbacks.StepCaption = [this](const TQmMessageText& text) { emit StepCaption(text); };
    // The runner's own state may only change on its thread, between its steps: a cancel
    // request of the window is handed over at the next pump or progress step, whichever comes
    // first, so that a run of small images that never waits 75 ms for a pump still stops.
    callbacks.Progress = [this](int percent, const std::string& count) {
        emit Progress(percent, QString::fromStdString(count));
        HandOverCancel();
    };
    callbacks.PumpEvents = [this] { HandOverCancel(); };
    callbacks.Question = [this](const TQuestion& question) {
        TQuestionAnswer answer;
        QMetaObject::invokeMethod(
            this, [this, &question, &answer] { answer = fAsk(question); },
            Qt::BlockingQueuedConnection);
        return answer;
    };
    callbacks.WarningLine = [this](const TQmMessageText& line, TWarningPosition position) {
        emit WarningLine(line, position == wpInsertAtTop);
    };
    callbacks.ImageSaved = [this](const std::string& destination) {
        emit ImageSaved(QString::fromStdString(destination));
    };
    return callbacks;
}

void TRunController::HandOverCancel() {
    if (fCancelRequested.exchange(false)) {
        fRunner.RequestCancel();
    }
}

void TRunController::Start(TBatchJob job, TSettingsStore& store) {
    Join();
    fRunning = true;
    fCancelRequested = false;
    // The runner records the action order in a store of its own: the window keeps writing its
    // settings (the language menu works during a run) on its own thread.
    fRunRecords = TSettingsStore();
    fRunner.SetSettingsStore(fRunRecords);
    fRunner.SetItemsInFlight(ReadItemsInFlight(store));
    fStore = &store;
    fWorker = std::thread([this, job = std::move(job)]() mutable {
        const TBatchCallbacks callbacks = WorkerCallbacks();
        TBatchResult result = fRunner.Run(std::move(job), callbacks);
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result)]() mutable {
                Join();
                for (const auto& [name, value] : fRunRecords.Values()) {
                    fStore->WriteString(name, value);
                }
                fResult = std::move(result);
                fRunning = false;
                emit Finished();
            },
            Qt::QueuedConnection);
    });
}

void TRunController::RequestCancel() {
    if (fRunning) {
        fCancelRequested = true;
    }
}

}  // namespace quillmere::shell
