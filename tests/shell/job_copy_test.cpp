// The window's job reaches other threads only as a copy: a run and an estimate keep the job they
// were started with, whatever the window does to its own meanwhile, up to its end; and the job's
// items share the preview list's held pictures instead of copying their pixels.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "engine/batch_job.h"
#include "image/bitmap.h"
#include "shell/bridge/output_estimate.h"
#include "shell/bridge/run_controller.h"
#include "shell/bridge/session.h"

using namespace quillmere;
using namespace quillmere::shell;

namespace {

std::string PathIn(const QTemporaryDir& folder, const char* name) {
    return folder.filePath(QString::fromLatin1(name)).toStdString();
}

/// A 5 x 3 bitmap of one colour whose red is `red`.
std::string WriteBmp(const QTemporaryDir& folder, const char* name, std::uint8_t red) {
    TQmBitmap image(5, 3, qm24RGB);
    image.Fill(RGBToColor(red, 20, 200));
    const std::string path = PathIn(folder, name);
    if (!image.Write(path, 0, nullptr)) {
        qFatal("cannot write %s", path.c_str());
    }
    return path;
}

std::uint8_t RedOf(const std::string& path) {
    TQmBitmap image;
    return image.Read(path, nullptr, false) ? image.RowPointer(0)[2] : 0;
}

/// What the window does to its job while another thread works on a copy: new settings, the
/// items replaced, and at last the job gone.
void EditAndDestroy(std::unique_ptr<TBatchJob>& job) {
    job->AdjustBCS.Enabled = true;
    job->AdjustBCS.Brightness = 100;
    job->Resize.Enabled = true;
    job->Resize.Resolution = rr640;
    job->Destination.AddStringValue = "edited_";
    job->Items.assign(1, TSourceItem::File("gone.bmp"));
    job.reset();
}

}  // namespace

class TJobCopyTest : public QObject {
    Q_OBJECT
  private slots:
    void TheSessionsItemsShareTheListsPictures() {
        QTemporaryDir folder;
        TSession session(PathIn(folder, "Quillmere.ini"));
        const auto picture = std::make_shared<const TQmBitmap>(4, 3, qm24RGB);
        session.SetItems({{QString(), picture, QImage()}, {QStringLiteral("/a.bmp"), {}, {}}},
                         stClipboard);
        const std::vector<TSourceItem>& items = session.Job().Items;
        QCOMPARE(items.size(), std::size_t(2));
        QCOMPARE(items[0].Image.get(), picture.get());
        QCOMPARE(items[1].FileName, std::string("/a.bmp"));
        QVERIFY(!items[1].IsClipboard());
    }

    void ARunKeepsTheJobItWasStartedWith() {
        QTemporaryDir folder;
        auto job = std::make_unique<TBatchJob>();
        job->CurrentSourceType = stManual;
        const std::uint8_t reds[] = {10, 20, 30};
        job->Items = {TSourceItem::File(WriteBmp(folder, "a.bmp", reds[0])),
                      TSourceItem::File(WriteBmp(folder, "b.bmp", reds[1])),
                      TSourceItem::File(WriteBmp(folder, "c.bmp", reds[2]))};
        job->Destination.SetAddString(true);
        job->Destination.AddStringValue = "run_";
        TSettingsStore store;
        TRunController run([](const TQuestion&) { return TQuestionAnswer{}; });
        QSignalSpy finished(&run, &TRunController::Finished);
        run.Start(*job, store);
        EditAndDestroy(job);
        QVERIFY(finished.wait(60000));
        QCOMPARE(run.Result().WarningCount, 0);
        QCOMPARE(run.Result().SavedFiles,
                 (std::vector<std::string>{PathIn(folder, "run_a.bmp"), PathIn(folder, "run_b.bmp"),
                                           PathIn(folder, "run_c.bmp")}));
        for (std::size_t i = 0; i < 3; ++i) {
            QCOMPARE(RedOf(run.Result().SavedFiles[i]), reds[i]);
        }
    }

    void AnEstimateKeepsTheJobItWasStartedWith() {
        auto picture = std::make_shared<TQmBitmap>(900, 600, qm24RGB);
        picture->Fill(RGBToColor(90, 20, 200));
        auto job = std::make_unique<TBatchJob>();
        job->Resize.Enabled = true;
        job->Resize.Resolution = rrPercent;
        job->Resize.Percent = 50;
        TOutputEstimator estimator;
        estimator.Start({QString(), picture, QImage()}, *job);
        EditAndDestroy(job);
        estimator.WaitForDone();
        QCOMPARE(estimator.ResultSize(), std::optional(QSize(450, 300)));
    }
};

QTEST_MAIN(TJobCopyTest)
#include "job_copy_test.moc"
