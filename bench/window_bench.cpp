// The window's two figures, on the platform Qt is started with (offscreen or an X server):
//   start-up: from the process's first line to the main menu painted on screen, in fresh
//             processes (the program's own start-up path: language, settings, pages);
//   responsiveness: the longest gap between two turns of the event loop while a run of the
//             photographs in ../shared/bench-photos is resized to Full HD and saved as JPEG.
// Usage: quillmere_window_bench [startup-rounds]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/data_folder.h"
#include "platform/file_ops.h"
#include "shell/bridge/session.h"
#include "shell/bridge/shell_texts.h"
#include "bench/bench_window.h"
#include "shell/form_main.h"
#include "shell/widgets/look.h"

using namespace quillmere;

namespace {

// Set during static initialisation, before main runs, so the start-up figure also covers
// constructing QApplication and everything StartupChild does.
const auto ProcessStart = std::chrono::steady_clock::now();

double MillisecondsSinceStart() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                     ProcessStart)
        .count();
}

/// Paints once, then reports how long the process took to get there.
class TFirstPaint : public QObject {
  public:
    // The filter only watches: returning false lets every event, the timed paint included, reach
    // the panel. Quitting is queued with a zero timer, so exec returns only after the current
    // paint is done, and the printed milliseconds are what MeasureStartup reads from the child's
    // standard output.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == "RzPanelMain") {
            std::printf("%.1f\n", MillisecondsSinceStart());
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};

// Body of each start-up child process. The probe is installed before Start and show so that the
// panel's first paint is caught; when Start fails the child returns 1 without printing anything.
int StartupChild(QApplication& application, const QString& settings) {
    shell::ApplyLook(application);
    shell::TShellTexts texts(ProgramDataFolderHolding("de.ini").value_or(ProgramFolder()));
    shell::TSession session(settings.toStdString());
    shell::TFormMain window(texts, session);
    TFirstPaint probe;
    window.findChild<QWidget*>("RzPanelMain")->installEventFilter(&probe);
    if (!window.Start()) {
        return 1;
    }
    window.show();
    return QApplication::exec();
}

// Takes the values by copy so that sorting leaves the caller's order alone. With an even count it
// picks the upper middle value (4 values give index 2), and with no values it gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void MeasureStartup(int rounds) {
    QTemporaryDir folder;
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--startup-child", folder.filePath("Quillmere.ini")});
        child.waitForFinished(30000);
        times.push_back(child.readAllStandardOutput().trimmed().toDouble());
    }
    std::printf("start-up to main menu painted: median %.1f ms, best %.1f ms (%d rounds)\n",
                Median(times), *std::min_element(times.begin(), times.end()), rounds);
}

// Sets the bench session's job to a Full HD resize saved as JPEG at quality 90 into a new folder.
// It then moves the flow through manual choice, sources and actions in that order before starting.
// The probe runs from just before StartConversion until RunShown fires or 600 seconds pass.
void MeasureResponsiveness() {
    const QDir photos(QStringLiteral(QM_SHARED_DIR "/bench-photos"));
    const QStringList files = photos.entryList({"*.jpg", "*.jpeg"}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        std::printf("responsiveness: skipped, no photographs in %s\n",
                    QM_SHARED_DIR "/bench-photos");
        return;
    }
    QTemporaryDir folder;
    bench::TBenchWindow bench;
    shell::TFormMain& window = bench.Form;
    TBatchJob& job = bench.Session.Job();
    job.Resize.Enabled = true;
    job.Resize.Resolution = rrFullHD;
    job.Destination.NewFolder = true;
    job.Destination.NewFolderValue = folder.filePath("out").toStdString();
    job.Destination.NewExtension = true;
    job.Destination.FormatIndex = 2;  // JPEG
    job.Destination.JPEGQuality = 90;

    window.Flow().ChooseManual();
    for (const QString& file : files) {
        window.SourceList().Append(photos.filePath(file));
    }
    window.Flow().SourceNext();
    window.Flow().ActionsNext();

    bench::TEventLoopProbe probe;
    QSignalSpy shown(&window, &shell::TFormMain::RunShown);
    QElapsedTimer run;
    run.start();
    probe.Start();
    window.Flow().StartConversion();
    shown.wait(600000);
    probe.Stop();
    std::printf(
        "responsiveness during a run of %lld photographs to Full HD: longest event-loop "
        "gap %lld ms, run %.2f s\n",
        static_cast<long long>(files.size()), static_cast<long long>(probe.LongestGapMs()),
        static_cast<double>(run.elapsed()) / 1000.0);
}

}  // namespace

// The child check comes before ApplyLook because StartupChild applies the look itself. Without an
// argument 7 rounds are measured; an argument that is not a number gives 0 rounds through toInt.
int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == "--startup-child") {
        return StartupChild(application, QString::fromLocal8Bit(argv[2]));
    }
    shell::ApplyLook(application);
    MeasureStartup(argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 7);
    MeasureResponsiveness();
    return 0;
}
