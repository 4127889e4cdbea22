#pragma once

#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <cstdint>
#include <memory>
#include <optional>

#include "shell/bridge/background_work.h"
#include "shell/models/image_list_model.h"

namespace quillmere {
class TQmBitmap;
struct TBatchJob;
class TDestinationSettings;
}  // namespace quillmere

namespace quillmere::shell {

/// What the destination page says of the current list image: the size in pixels the job's
/// actions give it and, for JPEG output, about how large its file becomes. The actions run at
/// full size on a thread of their own, exactly as the run applies them; the file size comes
/// from encoding a copy of about one megapixel in memory and scaling by the pixel count.
class TOutputEstimator : public QObject {
    Q_OBJECT
  public:
    /// The copy that is encoded holds about this many pixels.
    static constexpr std::int64_t SamplePixels = 1 << 20;

    explicit TOutputEstimator(QObject* parent = nullptr);
    ~TOutputEstimator() override;

    /// Starts working out what `entry` becomes under the job's actions; the last start wins.
    void Start(const TImageListModel::TEntry& entry, const TBatchJob& job);
    /// Forgets the image (no estimate is shown).
    void Clear();
    void WaitForDone();

    /// The size of the processed image; nothing while it is being made or when the image
    /// cannot be read or an action fails.
    std::optional<QSize> ResultSize() const;
    /// The approximate size in bytes of the result saved as JPEG with `quality`.
    std::optional<std::int64_t> JpegBytes(int quality) const;
    bool Busy() const { return fBusy; }

  signals:
    void Ready();

  private:
    struct TResult {
        QSize Size;
        std::shared_ptr<TQmBitmap> Sample;
    };

    QThreadPool fPool;
    TBackgroundWork fEstimates{this};
    bool fBusy = false;
    std::optional<TResult> fResult;
};

}  // namespace quillmere::shell
