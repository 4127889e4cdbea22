// Watching the clipboard on the offscreen platform, whose clipboard lives in the process: each
// new picture joins the list once, what is no picture or is damaged adds nothing, joining and
// leaving follow the page flow, and the pictures taken are the items of a run.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>

#include "image/bitmap.h"
#include "shell/widgets/task_dialog.h"
#include "window_fixture.h"

using namespace quillmere::shell;
using namespace quillmere::shell::testing;

namespace {

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format)) {
        qFatal("cannot encode %s", format);
    }
    return bytes;
}

QImage Picture(QColor colour, QSize size = QSize(40, 30)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

/// What another program puts on the clipboard: MIME types and their bytes.
using TOffer = QList<std::pair<QString, QByteArray>>;

TOffer Png(const QImage& image) {
    return {{"image/png", Encoded(image, "PNG")}};
}
TOffer Bmp(const QImage& image) {
    return {{"image/bmp", Encoded(image, "BMP")}};
}
TOffer Text(const QByteArray& text) {
    return {{"text/plain", text}};
}

struct TClipboardWindow {
    TFixture Fixture;
    TWindow Window{Fixture};

    TClipboardWindow() {
        Window.Form.SetDialogRunner([](TTaskDialog&) { return TTaskDialog::FirstButton; });
        if (!Window.Form.Start()) {
            qFatal("the window did not start");
        }
        // The clipboard outlives each test: what an earlier one left there goes.
        QGuiApplication::clipboard()->setText(QStringLiteral("start"));
    }
    int Count() { return Window.Form.SourceList().rowCount(); }
    /// Puts the offer on the clipboard; when the window watches, waits until it dealt with it.
    void Copy(const TOffer& offer) {
        auto* data = new QMimeData;
        for (const auto& [type, bytes] : offer) {
            data->setData(type, bytes);
        }
        QSignalSpy handled(&Window.Form.Clipboard(), &TClipboardCapture::ChangeHandled);
        QGuiApplication::clipboard()->setMimeData(data);
        if (Window.Form.Clipboard().Joined()) {
            QVERIFY(handled.count() > 0 || handled.wait(10000));
        }
    }
    /// Chooses the clipboard tile and waits until the picture already there is dealt with.
    void ChooseClipboard() {
        QSignalSpy handled(&Window.Form.Clipboard(), &TClipboardCapture::ChangeHandled);
        Window.Click("TileClipboard");
        QVERIFY(handled.count() > 0 || handled.wait(10000));
    }
};

}  // namespace

class TClipboardCaptureTest : public QObject {
    Q_OBJECT
  private slots:
    void EachNewPictureJoinsTheListOnce_data() {
        QTest::addColumn<QList<TOffer>>("offers");
        QTest::addColumn<QList<int>>("counts");
        const QImage a = Picture(Qt::red);
        const QImage b = Picture(Qt::blue);
        QByteArray damaged = Encoded(Picture(Qt::yellow, QSize(400, 300)), "PNG");
        damaged.truncate(damaged.size() / 2);
        QTest::newRow("same picture twice") << QList<TOffer>{Png(a), Png(a)} << QList<int>{1, 1};
        QTest::newRow("A, B, A") << QList<TOffer>{Png(a), Png(b), Png(a)} << QList<int>{1, 2, 3};
        QTest::newRow("text") << QList<TOffer>{Text("hello"), Png(a), Text("again")}
                              << QList<int>{0, 1, 1};
        // A damaged picture adds nothing, and watching goes on.
        QTest::newRow("damaged") << QList<TOffer>{TOffer{{"image/png", damaged}}, Png(b)}
                                 << QList<int>{0, 1};
        QTest::newRow("empty data")
            << QList<TOffer>{TOffer{{"image/bmp", {}}}, Png(b)} << QList<int>{0, 1};
        // The same picture as a bitmap has the same pixels: it is the same picture.
        QTest::newRow("bitmap") << QList<TOffer>{Bmp(Picture(Qt::green)), Bmp(a), Png(a)}
                                << QList<int>{1, 2, 2};
    }
    void EachNewPictureJoinsTheListOnce() {
        QFETCH(QList<TOffer>, offers);
        QFETCH(QList<int>, counts);
        TClipboardWindow window;
        window.ChooseClipboard();
        for (int i = 0; i < offers.size(); ++i) {
            window.Copy(offers[i]);
            QCOMPARE(window.Count(), counts[i]);
        }
    }

    void PngIsPreferredSoThatTransparencySurvives() {
        TClipboardWindow window;
        window.ChooseClipboard();
        QImage half = Picture(Qt::red);
        half.fill(Qt::transparent);
        window.Copy({{"image/bmp", Encoded(Picture(Qt::blue), "BMP")},
                     {"image/png", Encoded(half, "PNG")}});
        QCOMPARE(window.Count(), 1);
        const auto& held = window.Window.Form.SourceList().Entries()[0].Held;
        QVERIFY(held != nullptr);
        QVERIFY(held->HasAlphaChannel());
        QVERIFY(window.Window.Form.SourceList().HasThumbnail(0));
    }

    void JoiningAndLeavingFollowThePages() {
        TClipboardWindow window;
        window.Copy(Png(Picture(Qt::red)));
        // The tile takes the picture already on the clipboard.
        window.ChooseClipboard();
        QCOMPARE(window.Count(), 1);
        window.Window.Click("ButtonClipboardNext");
        QVERIFY(!window.Window.Form.Clipboard().Joined());
        window.Copy(Png(Picture(Qt::blue)));
        QCOMPARE(window.Count(), 1);
        // "Zurück" watches again without forgetting: the blue picture is new, the red one is
        // not taken twice when it comes back right after it.
        QSignalSpy handled(&window.Window.Form.Clipboard(), &TClipboardCapture::ChangeHandled);
        window.Window.Click("ButtonBatchBack");
        QVERIFY(handled.wait(10000));
        QCOMPARE(window.Count(), 2);
        window.Copy(Png(Picture(Qt::blue)));
        QCOMPARE(window.Count(), 2);
        // "Abbrechen" leaves and empties the list; the tile then takes the picture again.
        window.Window.Click("ButtonClipboardCancel");
        QVERIFY(!window.Window.Form.Clipboard().Joined());
        QCOMPARE(window.Count(), 0);
        window.ChooseClipboard();
        QCOMPARE(window.Count(), 1);
    }

    void PicturesTakenAreTheItemsOfARun() {
        TClipboardWindow window;
        window.ChooseClipboard();
        window.Copy(Png(Picture(Qt::red, QSize(40, 30))));
        window.Copy(Bmp(Picture(Qt::blue, QSize(20, 50))));
        QCOMPARE(window.Count(), 2);
        window.Window.Click("ButtonClipboardNext");
        window.Window.Click("ButtonBatchNext");
        QTemporaryDir out;
        auto& destination = window.Window.Session.Job().Destination;
        destination.NewFolder = true;
        destination.NewFolderValue = out.path().toStdString();
        destination.NewExtension = true;
        destination.FormatIndex = 5;  // PNG
        destination.SetEnumerate(true);
        QSignalSpy shown(&window.Window.Form, &TFormMain::RunShown);
        window.Window.Click("ButtonDestinationStart");
        QVERIFY(shown.count() > 0 || shown.wait(60000));
        QCOMPARE(window.Window.Form.Results().rowCount(), 2);
        QList<QSize> sizes;
        for (const QString& path : window.Window.Form.Results().Paths()) {
            sizes << QImage(path).size();
        }
        QCOMPARE(sizes, (QList<QSize>{QSize(40, 30), QSize(20, 50)}));
        QVERIFY(window.Window.Form.WarningLines().isEmpty());
    }
};

QTEST_MAIN(TClipboardCaptureTest)
#include "clipboard_capture_test.moc"
