#pragma once

#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/bridge/background_work.h"
#include "shell/models/image_list_model.h"

namespace quillmere {
class TQmBitmap;
}

namespace quillmere::shell {

/// The unprocessed pictures the action previews start from, made on a thread of their own so
/// that opening a panel never waits for a decode: for each list image a copy fitted into the
/// preview's size (read upright, as the run reads it, and shrunk with the fast linear filter),
/// and for the cut-borders preview the current image at full size. A file that cannot be read
/// gives an empty picture.
class TPreviewSource : public QObject {
    Q_OBJECT
  public:
    /// About 40 view-sized copies; the list's neighbourhood of the current image is what the
    /// arrows reach next.
    static constexpr std::size_t CacheBound = 40;

    explicit TPreviewSource(QObject* parent = nullptr);
    ~TPreviewSource() override;

    /// A new list: every picture made so far is dropped.
    void SetEntries(std::vector<TImageListModel::TEntry> entries);
    int Count() const { return static_cast<int>(fEntries.size()); }
    const TImageListModel::TEntry& Entry(int index) const {
        return fEntries[static_cast<std::size_t>(index)];
    }
    /// The size the previews are fitted into, in pixels; a new size drops the copies.
    void SetPreviewSize(QSize size);

    /// The fitted copy of list image `index`; null while it is being made (Ready follows).
    std::shared_ptr<const TQmBitmap> Fitted(int index);
    /// List image `index` at full size; null while it is being read (FullReady follows). Only
    /// the image asked for last is kept.
    std::shared_ptr<const TQmBitmap> Full(int index);
    /// Lets the full-size image go (no panel needs it).
    void ReleaseFull();
    /// Makes the fitted copies of `index` and the images after and before it in the background.
    void Prefetch(int index);
    /// Waits until every picture asked for has been made.
    void WaitForDone();

  signals:
    void Ready(int index);
    void FullReady(int index);

  private:
    void StartFitted(int index);
    /// Reads list image `index` on the pool, fitted into the preview size unless `full`.
    void StartRead(int index, bool full, int priority);
    void Deliver(int index, std::shared_ptr<const TQmBitmap> picture, bool full);
    void TrimCache(int keepAround);

    std::vector<TImageListModel::TEntry> fEntries;
    QSize fSize{400, 300};
    std::map<int, std::shared_ptr<const TQmBitmap>> fFitted;
    std::vector<int> fPendingFitted;
    int fFullIndex = -1;
    bool fFullPending = false;
    std::shared_ptr<const TQmBitmap> fFull;
    int fPriority = 0;
    QThreadPool fPool;
    /// Every new list or size drops the pictures of the old one.
    TBackgroundWork fReads{this};
};

/// An image file or held picture read as the run reads it (upright), or an empty bitmap.
std::shared_ptr<TQmBitmap> ReadListImage(const TImageListModel::TEntry& entry);
/// Shrinks the image into `size` with the fast linear filter, keeping its aspect ratio.
void FitIntoPreview(TQmBitmap& image, QSize size);

}  // namespace quillmere::shell
