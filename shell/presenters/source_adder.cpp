/*
 * Adds image files to a list model in short slices on the event loop. AddFiles and ImportFolder
 * both begin with Begin, which resets the shared cursor fields and drops any listing still
 * pending; AddFiles then queues the first slice, while ImportFolder lists the folder on the global
 * thread pool and starts slicing once ListingArrived gets the result. Each slice skips paths that
 * no longer exist, asks about duplicates, inserts what it collected, and queues the next slice
 * until the paths run out or a stop was asked for; Finish then clears the paths and reports that
 * adding ended.
 */
#include "shell/presenters/source_adder.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include "shell/bridge/readable_formats.h"
#include "shell/models/image_list_model.h"

namespace quillmere::shell {

namespace {

/// How long one slice adds before the window handles its events again: well inside a frame.
constexpr qint64 SliceMilliseconds = 8;

}  // namespace

TSourceAdder::TSourceAdder(TImageListModel& list, TSourceAdderHost& host, QObject* parent)
    : QObject(parent), fList(list), fHost(host) {}

TSourceAdder::~TSourceAdder() = default;

bool TSourceAdder::AddFiles(const QStringList& paths, int row) {
    // Only one add at a time; a second call is refused, not queued.
    if (fRunning) {
        return false;
    }
    Begin();
    fPaths = paths;
    fRow = row;
    // Not at once: a drop's question must not open inside the drag and drop.
    QTimer::singleShot(0, this, &TSourceAdder::AddSlice);
    return true;
}

bool TSourceAdder::ImportFolder(const QString& folder, const QStringList& extensions) {
    if (fRunning) {
        return false;
    }
    Begin();
    fListing.Start(
        *QThreadPool::globalInstance(), 0,
        [folder, extensions] { return ListImageFiles(folder, extensions); },
        [this](const QStringList& files) { ListingArrived(files); });
    return true;
}

void TSourceAdder::RequestStop() {
    fStopRequested = true;
}

void TSourceAdder::Begin() {
    fListing.DropStarted();
    fPaths.clear();
    fNext = 0;
    fRow = -1;
    fStopRequested = false;
    fRunning = true;
    emit RunningChanged(true);
}

void TSourceAdder::ListingArrived(const QStringList& files) {
    // A listing that arrives after adding has finished is ignored.
    if (!fRunning) {
        return;
    }
    // A stop asked for while the folder was being listed ends adding before any file goes in.
    if (fStopRequested) {
        Finish();
        return;
    }
    if (files.isEmpty()) {
        fHost.TellFolderEmpty();
        Finish();
        return;
    }
    fPaths = files;
    AddSlice();
}

void TSourceAdder::AddSlice() {
    QElapsedTimer clock;
    clock.start();
    QStringList batch;
    QSet<QString> inBatch;
    // Inserts the batch at fRow, or at the end for -1, and moves fRow past it so later batches
    // keep the given order: fRow 3 with two files puts them at 3 and 4 and leaves fRow at 5.
    const auto flush = [&] {
        fList.Insert(fRow < 0 ? fList.rowCount() : fRow, batch);
        if (fRow >= 0) {
            fRow += static_cast<int>(batch.size());
        }
        batch.clear();
        inBatch.clear();
    };
    // The clock is checked only before each file, so one slow file or a duplicate question can
    // carry a slice past 8 ms.
    while (fNext < fPaths.size() && !fStopRequested && clock.elapsed() < SliceMilliseconds) {
        const QString& path = fPaths[fNext++];
        if (!QFileInfo::exists(path)) {
            continue;
        }
        // inBatch catches a path repeated within this slice, which the model does not hold yet.
        if (fList.Contains(path) || inBatch.contains(path)) {
            // The question shows the list as it is up to here.
            flush();
            if (!fHost.AskDuplicateGoesOn(path)) {
                fStopRequested = true;
            }
            continue;
        }
        batch << path;
        inBatch.insert(path);
    }
    flush();
    // A zero timer lets the window handle its events before the next slice.
    if (fNext < fPaths.size() && !fStopRequested) {
        QTimer::singleShot(0, this, &TSourceAdder::AddSlice);
        return;
    }
    Finish();
}

void TSourceAdder::Finish() {
    fRunning = false;
    fPaths.clear();
    emit RunningChanged(false);
}

}  // namespace quillmere::shell
