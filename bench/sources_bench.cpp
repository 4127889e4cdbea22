// The source pages' figures, on the platform Qt is started with (offscreen or an X server):
//   thumbnails: from opening the folder of ../shared/bench-photos in the explorer until every
//               thumbnail (160 pixels) is shown, next to `vipsthumbnail --size 160` on the same
//               files, in alternating rounds; medians;
//   import:     a folder of small images imported into the preview list: the time, and the
//               longest gap between two turns of the event loop (a 1 ms timer probe);
//   memory:     the thumbnail cache once every image of that folder had its thumbnail made.
// Usage: quillmere_sources_bench [rounds] [images]
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/bench_window.h"
#include "platform/data_folder.h"
#include "platform/file_ops.h"
#include "shell/bridge/readable_formats.h"
#include "shell/bridge/session.h"
#include "shell/bridge/shell_texts.h"
#include "shell/bridge/thumbnail_service.h"
#include "shell/form_main.h"
#include "shell/widgets/explorer_view.h"
#include "shell/widgets/folder_tree.h"
#include "shell/widgets/look.h"
#include "shell/widgets/task_dialog.h"

using namespace quillmere;

namespace {

constexpr int ThumbnailSize = 160;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// Seconds from showing the folder in a fresh explorer until every image's thumbnail arrived
/// and was painted.
double ExplorerSeconds(const QString& folder, int count) {
    shell::TThumbnailService service;
    shell::TExplorerView explorer(service, shell::NamePatterns(shell::ReadableExtensions()));
    explorer.resize(1500, 1000);
    explorer.show();
    explorer.SetThumbnailSize(ThumbnailSize);
    QSet<QString> arrived;
    QObject::connect(&service, &shell::TThumbnailSource::Ready,
                     [&arrived](const QString& path, int) { arrived.insert(path); });
    QElapsedTimer clock;
    clock.start();
    explorer.ShowFolder(folder);
    while (arrived.size() < count && clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    explorer.viewport()->repaint();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

double VipsSeconds(const QStringList& files, const QString& out) {
    QStringList arguments{QStringLiteral("--size"), QString::number(ThumbnailSize),
                          QStringLiteral("-o"), out + QStringLiteral("/%s.jpg")};
    arguments << files;
    QElapsedTimer clock;
    clock.start();
    QProcess::execute(QStringLiteral("vipsthumbnail"), arguments);
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

/// The thumbnails made one after the other on this thread: the decoding alone.
double OneThreadSeconds(const QStringList& files) {
    QElapsedTimer clock;
    clock.start();
    for (const QString& file : files) {
        shell::MakeThumbnail(file, ThumbnailSize);
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

void MeasureThumbnails(int rounds) {
    const QString folder = QStringLiteral(QM_SHARED_DIR "/bench-photos");
    const QStringList files = shell::ListImageFiles(folder, {"jpg", "jpeg"});
    if (files.isEmpty()) {
        std::printf("thumbnails: skipped, no photographs in %s\n", qPrintable(folder));
        return;
    }
    const bool vips = !QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")).isEmpty();
    QTemporaryDir out;
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> oneThread;
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(ExplorerSeconds(folder, static_cast<int>(files.size())));
        if (vips) {
            theirs.push_back(VipsSeconds(files, out.path()));
        }
        oneThread.push_back(OneThreadSeconds(files));
    }
    std::printf(
        "thumbnails of %lld photographs at %d px, median of %d rounds:\n"
        "  explorer, folder opened to every thumbnail shown: %.3f s\n"
        "  the same thumbnails made on one thread:           %.3f s\n",
        static_cast<long long>(files.size()), ThumbnailSize, rounds, Median(ours),
        Median(oneThread));
    if (vips) {
        std::printf("  vipsthumbnail --size %d on the same files:        %.3f s\n", ThumbnailSize,
                    Median(theirs));
    }
}

/// A folder of small JPEG files of different colours, each larger than a thumbnail, so that
/// every thumbnail has its full size.
void WriteSmallImages(const QString& folder, int count) {
    QImage image(240, 160, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        image.fill(QColor::fromHsv(i % 360, 180, 200));
        image.save(QStringLiteral("%1/image%2.jpg").arg(folder).arg(i), "JPEG", 80);
    }
}

void MeasureImport(const QString& folder, int count) {
    bench::TBenchWindow bench;
    shell::TFormMain& window = bench.Form;
    window.Flow().ChooseFolder();
    window.findChild<shell::TFolderTree*>("ShellTreeViewFolder")->ShowFolder(folder);

    bench::TEventLoopProbe probe;
    QSignalSpy running(&window.Adder(), &shell::TSourceAdder::RunningChanged);
    QElapsedTimer clock;
    clock.start();
    probe.Start();
    window.findChild<QAbstractButton*>("ButtonFolderImport")->click();
    while (window.Adder().Running() && clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    // The thumbnails of the entries in sight follow; the window keeps answering meanwhile.
    const qint64 settled = clock.elapsed() + 1000;
    while (clock.elapsed() < settled) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    probe.Stop();
    std::printf(
        "folder import of %d small images: %lld entries in %.3f s; longest event-loop "
        "gap during the import and the second after it: %lld ms\n",
        count, static_cast<long long>(window.SourceList().rowCount()), seconds,
        static_cast<long long>(probe.LongestGapMs()));
}

long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

void MeasureCache(const QString& folder) {
    const QStringList files = shell::ListImageFiles(folder, {"jpg"});
    shell::TThumbnailService service;
    const long before = ResidentKiB();
    // What painting does, for every image: the explorer scrolled through the whole folder.
    for (const QString& file : files) {
        service.Thumbnail(file, ThumbnailSize);
    }
    service.WaitForDone();
    QCoreApplication::processEvents();
    const shell::TThumbnailCache& cache = service.Cache();
    std::printf(
        "thumbnail cache after %lld thumbnails of %d px were made: %d kept, %.1f MiB of "
        "its bound of %.1f MiB; resident size grew by %.1f MiB\n",
        static_cast<long long>(files.size()), ThumbnailSize, cache.Count(),
        static_cast<double>(cache.Bytes()) / (1 << 20),
        static_cast<double>(cache.Bound()) / (1 << 20),
        static_cast<double>(ResidentKiB() - before) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    shell::ApplyLook(application);
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5;
    const int images = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2000;
    MeasureThumbnails(rounds);
    QTemporaryDir folder;
    WriteSmallImages(folder.path(), images);
    MeasureImport(folder.path(), images);
    MeasureCache(folder.path());
    return 0;
}
