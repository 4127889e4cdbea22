// The source pages on a real display server: pictures that another program puts on the system
// clipboard (xclip on X11, wl-copy on Wayland) join the preview list as designed, and on X11 a
// drag with the real mouse (xdotool) carries images from the explorer into the list and moves
// them within it.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>

#include "shell/widgets/explorer_view.h"
#include "shell/widgets/folder_tree.h"
#include "shell/widgets/task_dialog.h"
#include "shell/widgets/thumbnail_strip.h"
#include "window_fixture.h"

using namespace quillmere::shell;
using namespace quillmere::shell::testing;

namespace {

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

/// Runs a tool to its end while the window keeps handling its events.
bool Run(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        return false;
    }
    process.write(input);
    process.closeWriteChannel();
    const bool ended =
        QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 20000);
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray Encoded(QColor colour, const char* format, QSize size = QSize(64, 48)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

/// Another program takes the clipboard and offers the bytes as this type.
bool CopyFromAnotherProgram(const QString& type, const QByteArray& bytes) {
    if (OnWayland()) {
        return Run(QStringLiteral("wl-copy"), {QStringLiteral("--type"), type}, bytes);
    }
    return Run(QStringLiteral("xclip"),
               {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                type, QStringLiteral("-i")},
               bytes);
}

struct TShownWindow {
    TFixture Fixture;
    TWindow Window{Fixture};

    TShownWindow() {
        Window.Form.SetDialogRunner([](TTaskDialog&) { return TTaskDialog::FirstButton; });
        if (!Window.Form.Start()) {
            qFatal("the window did not start");
        }
        Window.Form.show();
        Window.Form.activateWindow();
        if (!QTest::qWaitForWindowExposed(&Window.Form)) {
            qFatal("the window was not shown");
        }
    }
    int Count() { return Window.Form.SourceList().rowCount(); }
    /// Waits until the window's clipboard offers these bytes (on Wayland the window learns of
    /// a change only once it has the keyboard focus again), and until it has dealt with them.
    bool SeesOnTheClipboard(const QString& type, const QByteArray& bytes) {
        const bool seen = QTest::qWaitFor(
            [&] {
                const QMimeData* data = QGuiApplication::clipboard()->mimeData();
                return data != nullptr && data->hasFormat(type) && data->data(type) == bytes;
            },
            20000);
        Window.Form.Clipboard().WaitForPastes();
        QTest::qWait(100);
        return seen;
    }
};

/// Presses the left button at one point of the screen and releases it at another, moving the
/// real pointer in steps, as a hand would.
bool DragWithTheMouse(QPoint from, QPoint to) {
    QStringList steps{QStringLiteral("mousemove"), QString::number(from.x()),
                      QString::number(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int i = 1; i <= 10; ++i) {
        const QPoint at = from + (to - from) * i / 10;
        steps << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
              << QString::number(at.x()) << QString::number(at.y());
    }
    steps << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup")
          << QStringLiteral("1");
    return Run(QStringLiteral("xdotool"), steps);
}

}  // namespace

class TSourcesDisplayTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        const QString platform = QGuiApplication::platformName();
        QVERIFY2(platform == QLatin1String("xcb") || OnWayland(), "this test needs a display");
        const char* tool = OnWayland() ? "wl-copy" : "xclip";
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            QSKIP("the clipboard tool of this display server is not installed");
        }
    }

    void ClipboardPicturesOfAnotherProgramJoinTheList() {
        QByteArray damaged = Encoded(Qt::yellow, "PNG", QSize(400, 300));
        damaged.truncate(damaged.size() / 2);
        struct TStep {
            const char* Name;
            QString Type;
            QByteArray Bytes;
            int Count;
        };
        const QList<TStep> steps = {
            {"picture A", "image/png", Encoded(Qt::red, "PNG"), 1},
            {"picture A again", "image/png", Encoded(Qt::red, "PNG"), 1},
            {"picture B", "image/png", Encoded(Qt::blue, "PNG"), 2},
            {"picture A after B", "image/png", Encoded(Qt::red, "PNG"), 3},
            {"text", "text/plain", "no picture", 3},
            {"a damaged picture", "image/png", damaged, 3},
            {"a bitmap", "image/bmp", Encoded(Qt::green, "BMP"), 4},
        };
        CopyFromAnotherProgram("text/plain", "before");
        TShownWindow shown;
        shown.Window.Click("TileClipboard");
        for (const TStep& step : steps) {
            QVERIFY2(CopyFromAnotherProgram(step.Type, step.Bytes), step.Name);
            QVERIFY2(shown.SeesOnTheClipboard(step.Type, step.Bytes), step.Name);
            QVERIFY2(
                shown.Count() == step.Count,
                qPrintable(QStringLiteral("%1: %2 entries").arg(step.Name).arg(shown.Count())));
        }
        // "Weiter" leaves: what is copied now stays out of the list.
        shown.Window.Click("ButtonClipboardNext");
        QVERIFY(CopyFromAnotherProgram("image/png", Encoded(Qt::cyan, "PNG")));
        QTest::qWait(500);
        QCOMPARE(shown.Count(), 4);
    }

    void DraggingWithTheMouseAddsAndReorders() {
        if (OnWayland()) {
            QSKIP("xdotool moves the pointer of an X server only");
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            QSKIP("xdotool is not installed");
        }
        QTemporaryDir folder;
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            QVERIFY(QImage::fromData(Encoded(Qt::darkGreen, "PNG")).save(folder.filePath(name)));
        }
        TShownWindow shown;
        shown.Window.Click("TileManual");
        auto* explorer = shown.Window.Find<TExplorerView>("MViewManual");
        shown.Window.Find<TFolderTree>("ShellTreeViewManual")->ShowFolder(folder.path());
        // Listed and sorted: the file-system model sorts after it has read the folder.
        QTRY_COMPARE_WITH_TIMEOUT(explorer->ShownFiles(),
                                  (QStringList{folder.filePath("a.png"), folder.filePath("b.png"),
                                               folder.filePath("c.png")}),
                                  10000);
        // Selected c first, then a: they arrive in that order.
        const auto cell = [explorer](int row) {
            return explorer->model()->index(row, 0, explorer->rootIndex());
        };
        explorer->selectionModel()->select(cell(2), QItemSelectionModel::Select);
        explorer->selectionModel()->select(cell(0), QItemSelectionModel::Select);
        explorer->selectionModel()->setCurrentIndex(cell(0), QItemSelectionModel::NoUpdate);
        TThumbnailStrip* strip = shown.Window.Find<TThumbnailStrip>("MViewPreview");
        const QPoint from =
            explorer->viewport()->mapToGlobal(explorer->visualRect(cell(0)).center());
        const QPoint to = strip->viewport()->mapToGlobal(strip->viewport()->rect().center());
        QVERIFY(DragWithTheMouse(from, to));
        QTRY_COMPARE_WITH_TIMEOUT(shown.Count(), 2, 10000);
        QCOMPARE(shown.Window.Form.SourceList().Paths(),
                 (QStringList{folder.filePath("c.png"), folder.filePath("a.png")}));

        // Within the list: the first entry dragged behind the second.
        strip->selectionModel()->select(shown.Window.Form.SourceList().index(0),
                                        QItemSelectionModel::ClearAndSelect);
        const QRect first = strip->visualRect(shown.Window.Form.SourceList().index(0));
        const QRect second = strip->visualRect(shown.Window.Form.SourceList().index(1));
        QVERIFY(DragWithTheMouse(strip->viewport()->mapToGlobal(first.center()),
                                 strip->viewport()->mapToGlobal(second.center() + QPoint(40, 0))));
        QTRY_COMPARE_WITH_TIMEOUT(shown.Window.Form.SourceList().Paths(),
                                  (QStringList{folder.filePath("a.png"), folder.filePath("c.png")}),
                                  10000);
    }
};

QTEST_MAIN(TSourcesDisplayTest)
#include "sources_display_test.moc"
