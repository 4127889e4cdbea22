/*
 * Makes the preview pictures on a one-thread pool: fitted copies of list images, cached by index
 * in fFitted, and a single full-size image for the index asked for last. Fitted and Full answer
 * from what is stored, or start a read and return null. The read runs ReadListImage, plus
 * FitIntoPreview for a fitted copy, on the pool, and hands the result to Deliver through the
 * second callback given to fReads. Deliver stores it and emits Ready or FullReady. SetEntries and
 * SetPreviewSize drop the queued reads and every picture, because old indices or sizes no longer
 * match.
 */
#include "shell/bridge/preview_source.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "image/bitmap.h"
#include "io/io_params.h"

namespace quillmere::shell {

// A held picture is copied and no file is read. A failed read or an exception frees the image, so
// the caller gets an empty bitmap, never null and never a throw.
std::shared_ptr<TQmBitmap> ReadListImage(const TImageListModel::TEntry& entry) {
    auto image = std::make_shared<TQmBitmap>();
    if (entry.Held) {
        image->Assign(*entry.Held);
        return image;
    }
    image->SetParamsEnabled(true);
    TQmIOParams params;
    params.SetEnableAdjustOrientation(true);
    try {
        if (!image->Read(entry.Path.toStdString(), &params, true)) {
            image->FreeImage(true);
        }
    } catch (const std::exception&) {
        image->FreeImage(true);
    }
    return image;
}

void FitIntoPreview(TQmBitmap& image, QSize size) {
    // An empty picture from an unreadable file stays empty instead of being resampled.
    if (!image.IsEmpty()) {
        image.Resample(size.width(), size.height(), rfFastLinear, true, true);
    }
}

TPreviewSource::TPreviewSource(QObject* parent) : QObject(parent) {
    // One thread: the window keeps the other core, and the current image, asked for first,
    // is made first.
    fPool.setMaxThreadCount(1);
}

TPreviewSource::~TPreviewSource() {
    // Queued reads are dropped first, so waitForDone waits only for the read in progress.
    fPool.clear();
    fPool.waitForDone();
}

void TPreviewSource::SetEntries(std::vector<TImageListModel::TEntry> entries) {
    fPool.clear();
    fReads.DropStarted();
    fEntries = std::move(entries);
    // The pending marks go too; otherwise StartFitted would take an index as still in flight and
    // never read it again.
    fFitted.clear();
    fPendingFitted.clear();
    ReleaseFull();
}

void TPreviewSource::SetPreviewSize(QSize size) {
    // An empty size is ignored, so no resample is ever asked for zero width or height.
    if (size == fSize || size.isEmpty()) {
        return;
    }
    fSize = size;
    fPool.clear();
    fReads.DropStarted();
    fFitted.clear();
    fPendingFitted.clear();
    // A full-size read still queued was just dropped with the rest.
    ReleaseFull();
}

std::shared_ptr<const TQmBitmap> TPreviewSource::Fitted(int index) {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    if (const auto found = fFitted.find(index); found != fFitted.end()) {
        return found->second;
    }
    // A miss starts a read, unless one for this index is already pending, and answers null;
    // Ready(index) follows.
    StartFitted(index);
    return nullptr;
}

void TPreviewSource::Prefetch(int index) {
    // Indices outside the list or already cached are skipped. For index 0 in a list of three,
    // reads start for 0, 1 and 2, and -1 is skipped.
    for (const int near : {index, index + 1, index - 1, index + 2}) {
        if (near >= 0 && near < Count() && !fFitted.contains(near)) {
            StartFitted(near);
        }
    }
}

void TPreviewSource::StartFitted(int index) {
    // At most one fitted read per index is in flight.
    if (std::find(fPendingFitted.begin(), fPendingFitted.end(), index) != fPendingFitted.end()) {
        return;
    }
    fPendingFitted.push_back(index);
    // The later a request, the sooner it runs: the newest is what the user looks at.
    StartRead(index, false, ++fPriority);
}

std::shared_ptr<const TQmBitmap> TPreviewSource::Full(int index) {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    // While the read is pending, fFull is still null. After a failed read it holds an empty
    // bitmap.
    if (index == fFullIndex) {
        return fFull;
    }
    fFullIndex = index;
    fFull.reset();
    fFullPending = true;
    // INT_MAX places the full-size read ahead of fitted reads with lower priorities.
    StartRead(index, true, INT_MAX);
    return nullptr;
}

void TPreviewSource::StartRead(int index, bool full, int priority) {
    // The entry and the size are copied into the task, so the pool thread never reads fEntries or
    // fSize, which SetEntries and SetPreviewSize replace.
    const TImageListModel::TEntry entry = Entry(index);
    const QSize size = fSize;
    fReads.Start(
        fPool, priority,
        [entry, size, full] {
            std::shared_ptr<TQmBitmap> image = ReadListImage(entry);
            if (!full) {
                FitIntoPreview(*image, size);
            }
            return image;
        },
        [this, index, full](const std::shared_ptr<TQmBitmap>& image) {
            Deliver(index, image, full);
        });
}

void TPreviewSource::ReleaseFull() {
    fFullIndex = -1;
    fFullPending = false;
    fFull.reset();
}

void TPreviewSource::Deliver(int index, std::shared_ptr<const TQmBitmap> picture, bool full) {
    if (full) {
        // A full read for an index that is no longer current (another Full call, or ReleaseFull)
        // is thrown away.
        if (index != fFullIndex) {
            return;
        }
        fFull = std::move(picture);
        fFullPending = false;
        emit FullReady(index);
        return;
    }
    std::erase(fPendingFitted, index);
    fFitted[index] = std::move(picture);
    TrimCache(index);
    emit Ready(index);
}

void TPreviewSource::TrimCache(int keepAround) {
    // The copies farthest from the image just made go first.
    while (fFitted.size() > CacheBound) {
        // std::max_element returns the first of equal distances, which is the lower index. For
        // example, with 41 copies at 0 to 40 around 40, copy 0 is erased.
        const auto farthest = std::max_element(
            fFitted.begin(), fFitted.end(), [keepAround](const auto& a, const auto& b) {
                return std::abs(a.first - keepAround) < std::abs(b.first - keepAround);
            });
        fFitted.erase(farthest);
    }
}

void TPreviewSource::WaitForDone() {
    // Finished pool tasks alone do not clear the pending marks; only Deliver does. So events
    // queued for this object are dispatched and the check repeats.
    while (!fPendingFitted.empty() || fFullPending) {
        fPool.waitForDone();
        QCoreApplication::sendPostedEvents(this);
    }
}

}  // namespace quillmere::shell
