// The action previews on a 24-megapixel photograph of ../shared/bench-photos:
//   open:    opening a panel once the photo's unprocessed preview copy exists (the copy is made
//            in the background when the action page opens);
//   update:  one live update while a control moves (a slider step, a curve point dragged, a
//            border width typed), from the change to the new picture in the view.
// Prints the median and the longest time of each, in milliseconds, and the load average.
// Usage: quillmere_preview_bench [photo]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/bench_window.h"
#include "shell/pages/action_page.h"
#include "shell/pages/actions/adjust_bcs_editor.h"
#include "shell/pages/actions/colorcurve_editor.h"
#include "shell/pages/actions/cut_borders_editor.h"
#include "shell/pages/actions/rotate_editor.h"
#include "shell/pages/actions/sharpen_blur_editor.h"
#include "shell/widgets/curve_editor.h"
#include "shell/widgets/preview_view.h"

using namespace quillmere;
using namespace quillmere::shell;

namespace {

// Drives the main form of a bench window to the action page with one photo as source, and waits
// for the background preview copy. Time then measures opening five action editors and live updates
// through their controls, each reported by Report as median and longest of a fixed number of
// steps. The editors used for updates are opened with a single ToggleEditor call and not closed.
// Cut borders comes last, after a separately timed wait for its full-size read.
const QString DefaultPhoto =
    QStringLiteral(QM_SHARED_DIR "/bench-photos/rachel-hisko-rEM3cK8F1pk-unsplash.jpg");

struct TFigures {
    double Median = 0;
    double Longest = 0;
};

// The vector is taken by value, so sorting leaves the caller's data alone. The median is the
// element at size / 2: the third of 5, or the 21st of 40, the upper middle. An empty vector isn't
// allowed, since both indexing steps need an element.
TFigures FiguresOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back()};
}

/// Times `step(i)` for i = 0 ... count - 1.
TFigures Time(int count, const std::function<void(int)>& step) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        step(i);
        // Dividing nanoseconds by 1e6 gives fractional milliseconds, as Report prints them.
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return FiguresOf(times);
}

void Report(const char* what, TFigures figures) {
    std::printf("%-34s median %7.1f ms   longest %7.1f ms\n", what, figures.Median,
                figures.Longest);
}

void DragCurve(TCurveEditor* editor, int step) {
    // The point at x 128 is dragged through heights 60 to 179, wrapping every 120 steps, so 40
    // steps move it from 60 to 99. The event carries the held left button, as a drag does.
    const QPointF at = editor->PositionOf(128, 60 + step % 120);
    QMouseEvent move(QEvent::MouseMove, at, editor->mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &move);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString photo = argc > 1 ? QString::fromLocal8Bit(argv[1]) : DefaultPhoto;
    if (!QFileInfo::exists(photo)) {
        std::fprintf(stderr, "no photo at %s\n", qPrintable(photo));
        return 1;
    }
    bench::TBenchWindow window;
    // findChild below expects this manual path, with one photo appended and the flow advanced, to
    // have created the action page.
    window.Form.Flow().ChooseManual();
    window.Form.SourceList().Append(photo);
    window.Form.Flow().SourceNext();
    auto* page = window.Form.findChild<TActionPage*>();
    QElapsedTimer copy;
    copy.start();
    // The clock starts before the wait, so the printed figure covers only what was left of the
    // background copy. processEvents lets queued events run before the measurements.
    window.Form.Previews().WaitForDone();
    QCoreApplication::processEvents();
    std::printf("unprocessed preview copy made in the background: %.0f ms\n",
                double(copy.nsecsElapsed()) / 1e6);

    const auto open = [&](TActionKind kind) {
        return Time(5, [&](int) {
            // The second call closes the editor again, so the next step opens it afresh. The timed
            // step includes both calls.
            page->ToggleEditor(kind);  // open: the preview is made here
            page->ToggleEditor(kind);
        });
    };
    Report("open rotate", open(TActionKind::Rotate));
    Report("open colour curve", open(TActionKind::Colorcurve));
    Report("open brightness/contrast/sat.", open(TActionKind::AdjustBCS));
    Report("open mirror", open(TActionKind::Mirror));
    Report("open sharpen/blur", open(TActionKind::SharpenBlur));

    page->ToggleEditor(TActionKind::AdjustBCS);
    QSlider* brightness = page->EditorAs<TAdjustBCSEditor>(TActionKind::AdjustBCS)->Slider(0);
    // Values run from -100 in steps of 5, so 40 steps end at 95 and every step is a change.
    Report("update brightness slider",
           Time(40, [&](int i) { brightness->setValue(-100 + 5 * i); }));

    page->ToggleEditor(TActionKind::SharpenBlur);
    QSlider* sharpen = page->EditorAs<TSharpenBlurEditor>(TActionKind::SharpenBlur)->Slider();
    Report("update sharpen/blur slider", Time(40, [&](int i) { sharpen->setValue(-100 + 5 * i); }));

    page->ToggleEditor(TActionKind::Colorcurve);
    TCurveEditor* curve = page->EditorAs<TColorcurveEditor>(TActionKind::Colorcurve)->Curve();
    // The click at height 60 comes first, so the moves that follow start from that point.
    QTest::mouseClick(curve, Qt::LeftButton, {}, curve->PositionOf(128, 60).toPoint());
    Report("update curve point drag", Time(40, [&](int i) { DragCurve(curve, i); }));

    page->ToggleEditor(TActionKind::Rotate);
    auto* rotate = page->EditorAs<TRotateEditor>(TActionKind::Rotate);
    // The angle goes 0, -1, ... -39 over the 40 steps; i % 90 would wrap only past 89.
    Report("update rotation angle", Time(40, [&](int i) { rotate->ToolTurned(-(i % 90)); }));

    QElapsedTimer full;
    full.start();
    // The clock covers opening this editor and the wait for its full-size read, which the printed
    // figure names.
    page->ToggleEditor(TActionKind::CutBorders);
    window.Form.Previews().WaitForDone();
    QCoreApplication::processEvents();
    std::printf("full-size read for the cut-borders preview: %.0f ms\n",
                double(full.nsecsElapsed()) / 1e6);
    QLineEdit* top = page->EditorAs<TCutBordersEditor>(TActionKind::CutBorders)->Width(0);
    Report("update cut-borders width",
           Time(20, [&](int i) { top->setText(QString::number(10 * (i + 1))); }));

    double load[3] = {};
    // getloadavg returns how many samples it filled, or -1 on failure, so the line is printed only
    // when at least one was read.
    if (getloadavg(load, 3) > 0) {
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
    return 0;
}
