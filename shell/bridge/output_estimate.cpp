/*
 * Estimates what the batch job makes of one list image on a single worker thread, and answers the
 * destination page from the stored result. Start reads the image, applies the job's actions, and
 * keeps the processed size and a copy shrunk to about SamplePixels. The result comes back through
 * TBackgroundWork, so a newer Start or a Clear drops older results. JpegBytes later encodes that
 * sample on the calling thread and scales its byte count by pixel area.
 */
#include "shell/bridge/output_estimate.h"

#include <QCoreApplication>
#include <cmath>

#include "engine/action_table.h"
#include "engine/batch_job.h"
#include "image/bitmap.h"
#include "io/image_io.h"
#include "io/stream.h"
#include "ops/image_proc.h"
#include "shell/bridge/preview_source.h"

namespace quillmere::shell {

namespace {

/// The job's switched-on actions in its order, as the run applies them; false when one fails.
bool ApplyActions(TQmBitmap& image, const TBatchJob& job) {
    TImageProc proc = TImageProc::CreateFromBitmap(&image);
    // Unknown names and switched-off actions are skipped; the first Apply that returns false stops
    // the chain.
    for (const std::string& name : job.ActionOrder) {
        const TAction* action = FindAction(name);
        if (action != nullptr && action->IsOn(job) && !action->Apply(image, proc, job)) {
            return false;
        }
    }
    return true;
}

}  // namespace

TOutputEstimator::TOutputEstimator(QObject* parent) : QObject(parent) {
    fPool.setMaxThreadCount(1);
}

TOutputEstimator::~TOutputEstimator() {
    fPool.clear();
    fPool.waitForDone();
}

void TOutputEstimator::Start(const TImageListModel::TEntry& entry, const TBatchJob& job) {
    // Unstarted estimates leave the queue and a running one's result is dropped, so only the last
    // Start delivers.
    fPool.clear();
    fEstimates.DropStarted();
    fBusy = true;
    fResult.reset();
    // The thread works on a copy of the job: the window may change its own meanwhile.
    auto copy = std::make_shared<const TBatchJob>(job);
    const auto estimate = [entry, copy] {
        std::optional<TResult> result;
        try {
            std::shared_ptr<TQmBitmap> image = ReadListImage(entry);
            // The second test catches an action that leaves no pixels, so the scale below never
            // divides by a zero area.
            if (!image->IsEmpty() && ApplyActions(*image, *copy) && !image->IsEmpty()) {
                const QSize size(image->Width(), image->Height());
                // For example, 4000×3000 gives sqrt(1048576/12000000) ≈ 0.296, about 1182×887; a
                // smaller image gives a scale of 1 or more and is kept whole.
                const double scale = std::sqrt(double(SamplePixels) /
                                               (double(size.width()) * size.height()));
                if (scale < 1) {
                    image->Resample(scale, rfFastLinear);
                }
                // Size is the processed size taken before the resample, which is what the page
                // shows.
                result = TResult{size, std::move(image)};
            }
        } catch (const std::exception&) {
            result.reset();
        }
        return result;
    };
    fEstimates.Start(fPool, 0, estimate, [this](const std::optional<TResult>& result) {
        fResult = result;
        fBusy = false;
        emit Ready();
    });
}

void TOutputEstimator::Clear() {
    fPool.clear();
    fEstimates.DropStarted();
    fBusy = false;
    fResult.reset();
}

void TOutputEstimator::WaitForDone() {
    // Loops because the pool can finish before the queued delivery has run; sending this object's
    // posted events runs it and clears fBusy.
    while (fBusy) {
        fPool.waitForDone();
        QCoreApplication::sendPostedEvents(this);
    }
}

std::optional<QSize> TOutputEstimator::ResultSize() const {
    return fResult ? std::optional(fResult->Size) : std::nullopt;
}

std::optional<std::int64_t> TOutputEstimator::JpegBytes(int quality) const {
    if (!fResult) {
        return std::nullopt;
    }
    TQmBitmap sample;
    // Encodes a copy, so the stored sample stays as it was for later calls with other qualities.
    sample.Assign(*fResult->Sample);
    TImageIO io = TImageIO::CreateFromBitmap(sample);
    io.Params().JPEG_Quality = quality;
    TQmMemoryStream stream;
    io.SaveToStreamJpeg(stream);
    const double pixels = double(fResult->Size.width()) * fResult->Size.height();
    const double samplePixels = double(sample.Width()) * sample.Height();
    // For example, 300000 bytes for a 1048576-pixel sample of a 12000000-pixel result gives about
    // 3433000 bytes.
    return std::llround(double(stream.Size()) * pixels / samplePixels);
}

}  // namespace quillmere::shell
