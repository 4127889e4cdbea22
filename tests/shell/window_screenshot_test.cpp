// The window in a real X server: every page in both languages is shown, photographed from the
// server's screen and checked (window size, the page's main control on screen and drawn). The
// pictures are kept in the build folder for people to look at.
#include <QAbstractButton>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "engine/batch_job.h"
#include "shell/bridge/readable_formats.h"
#include "shell/bridge/session.h"
#include "shell/bridge/shell_texts.h"
#include "shell/form_main.h"
#include "shell/pages/action_page.h"
#include "shell/pages/destination_page.h"
#include "shell/widgets/folder_tree.h"
#include "shell/widgets/look.h"
#include "shell/widgets/panel_stack.h"
#include "shell/widgets/task_dialog.h"

using namespace quillmere;
using namespace quillmere::shell;

namespace {

// Folder paths come from compile-time macros; the bench photos are optional and the corpus jpeg
// folder stands in for them.
const QString SourceDir = QStringLiteral(QM_SOURCE_DIR);
const QString CorpusDir = QStringLiteral(QM_SHARED_DIR "/corpus");
const QString PhotosDir = QStringLiteral(QM_SHARED_DIR "/bench-photos");

/// Whether the picture has content: not a single flat colour.
bool IsDrawn(const QImage& image) {
    // Only every second pixel of every second row is compared with the top-left one, and the first
    // difference ends the search.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            if (image.pixel(x, y) != first) {
                return true;
            }
        }
    }
    // Every sampled pixel matched, so the area is treated as one flat colour.
    return false;
}

}  // namespace

class TWindowScreenshotTest : public QObject {
    Q_OBJECT
  private slots:
    // grabWindow with window id 0 reads the X server's screen, which is why only the xcb platform
    // is accepted.
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "this test needs a real X server");
        ApplyLook(*qApp);
        fOut = QDir(QStringLiteral(QM_BINARY_DIR "/screenshots"));
        fOut.mkpath(QStringLiteral("."));
        // The scale factor goes into each file name, so runs at different scales keep separate
        // pictures.
        fScale = qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1"));
    }

    void EveryPageInBothLanguages_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("de") << QStringLiteral("de");
        QTest::newRow("en") << QStringLiteral("en");
    }

    // Each run gets its own program folder and settings file, holding copies of both language
    // files.
    void EveryPageInBothLanguages() {
        QFETCH(QString, language);
        QTemporaryDir folder;
        for (const char* code : {"de", "en"}) {
            QFile::copy(SourceDir + "/data/lang/" + code + ".ini",
                        folder.filePath(QLatin1String(code) + ".ini"));
        }
        TShellTexts texts(folder.path().toStdString());
        TSession session(folder.filePath(QStringLiteral("Quillmere.ini")).toStdString());
        // The language is stored before the form is built.
        session.StoreLanguage(language.toStdString());
        TFormMain form(texts, session);
        form.SetUrlOpener([](const QUrl&) {});
        // Every task dialog is answered at once with 100 instead of being shown.
        form.SetDialogRunner([](TTaskDialog&) { return 100; });
        QVERIFY(form.Start());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        Shoot(form, language, "main", "TileManual");
        // Whether the corpus exists decides how much work is queued and whether the processing
        // page is photographed.
        const bool corpus = QDir(CorpusDir).exists();
        ShootSourcePages(form, language);

        // Sixteen copies of one photo plus a bitmap give enough work; without the corpus a single
        // missing file is queued so the list is not empty.
        form.Flow().ChooseManual();
        if (corpus) {
            // Enough work for the processing page to be seen.
            for (int i = 0; i < 16; ++i) {
                form.SourceList().Append(CorpusDir + QStringLiteral("/jpeg/Landscape_6.jpg"));
            }
            form.SourceList().Append(CorpusDir + QStringLiteral("/bmp/rgb24.bmp"));
        } else {
            form.SourceList().Append(folder.filePath(QStringLiteral("missing.bmp")));
        }
        form.Flow().SourceNext();
        Shoot(form, language, "actions", "ButtonBatchNext");
        ShootActionPanels(form, session.Job(), language);
        // The output goes to a temporary folder, numbered and saved under a new format.
        QTemporaryDir out;
        auto& destination = session.Job().Destination;
        destination.NewFolder = true;
        destination.NewFolderValue = out.path().toStdString();
        destination.SetEnumerate(true);
        destination.NewExtension = true;
        destination.FormatIndex = 5;  // PNG
        form.Flow().ActionsNext();
        auto* destinationPage = form.findChild<TDestinationPage*>();
        // The format group is opened so that it appears in the picture.
        destinationPage->Stack()->Expand(destinationPage->Group(TDestinationPage::gFormat));
        Shoot(form, language, "destination", "ButtonDestinationStart");

        // The spy exists before the conversion starts, so an early RunShown is still counted.
        QSignalSpy shown(&form, &TFormMain::RunShown);
        form.Flow().StartConversion();
        if (corpus) {
            // Text in the count label means processing has begun; the shot then waits 0 ms so it
            // comes before the run ends.
            QTRY_VERIFY_WITH_TIMEOUT(
                !form.findChild<QWidget*>(QStringLiteral("LabelProcessingCount"))
                     ->property("text")
                     .toString()
                     .isEmpty(),
                20000);
            Shoot(form, language, "processing", "RzProgressBarProcessing", 0);
        }
        // The count check covers a RunShown already emitted while waiting on the processing page.
        QVERIFY(shown.count() > 0 || shown.wait(120000));
        QTest::qWait(1500);  // the thumbnails of the stored files arrive
        Shoot(form, language, "results", "FolderMViewResultImages");
    }

  private:
    /// The three source pages with thumbnails of real photographs: the explorer on a folder of
    /// them, a folder imported, and pictures taken from the clipboard.
    void ShootSourcePages(TFormMain& form, const QString& language) {
        const QString photos = QDir(PhotosDir).exists() ? PhotosDir : CorpusDir + "/jpeg";
        form.Flow().ChooseManual();
        form.findChild<TFolderTree*>("ShellTreeViewManual")->ShowFolder(photos);
        // The first three photos are put at the top of the list, and the next two serve as
        // clipboard pictures; with fewer files mid simply returns fewer.
        const QStringList shown = ListImageFiles(photos, {"jpg"});
        form.SourceList().Insert(0, shown.mid(0, 3));
        WaitForThumbnails(form);
        Shoot(form, language, "manual", "MViewManual");
        form.Flow().SourceCancel();

        form.Flow().ChooseFolder();
        form.findChild<TFolderTree*>("ShellTreeViewFolder")->ShowFolder(photos);
        form.findChild<QAbstractButton*>("ButtonFolderImport")->click();
        // The folder import runs in the form's adder, so the test waits until it stops.
        QTRY_VERIFY_WITH_TIMEOUT(!form.Adder().Running(), 20000);
        WaitForThumbnails(form);
        Shoot(form, language, "folder", "ButtonFolderImport");
        form.Flow().SourceCancel();

        // The clipboard holds text when the page opens, so only the pictures set afterwards are
        // expected to join.
        QGuiApplication::clipboard()->setText(QStringLiteral("nothing yet"));
        form.Flow().ChooseClipboard();
        for (const QString& photo : shown.mid(3, 2)) {
            // QClipboard::setMimeData takes ownership of this object.
            auto* data = new QMimeData;
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // Each photo is fitted within 800 x 800, keeping its aspect ratio, and encoded as PNG.
            QImage(photo).scaled(800, 800, Qt::KeepAspectRatio).save(&buffer, "PNG");
            data->setData(QStringLiteral("image/png"), png);
            // Each picture must add exactly one row before the next one is set.
            const int before = form.SourceList().rowCount();
            QGuiApplication::clipboard()->setMimeData(data);
            QTRY_COMPARE_WITH_TIMEOUT(form.SourceList().rowCount(), before + 1, 20000);
        }
        Shoot(form, language, "clipboard", "ImageClipboardRadar");
        form.Flow().SourceCancel();
    }

    /// Every action panel open on the first list image, with settings that show in its
    /// preview; the panels are closed and the settings undone afterwards.
    void ShootActionPanels(TFormMain& form, TBatchJob& job, const QString& language) {
        // These values are chosen so that each panel's preview visibly differs from the untouched
        // image.
        job.Rotate.Degrees = 12;
        job.Colorcurve.Curve.SetChannel(qmccRGB);
        job.Colorcurve.Curve.AddCurvePoint({96, 150});
        job.AdjustBCS = {false, 10, 20, 40};
        job.CutBorders.Top = job.CutBorders.Bottom = "40";
        job.CutBorders.Mode = cbFill;
        job.CutBorders.FillColor = RGBToColor(255, 255, 255);
        job.Mirror.Horizontally = true;
        job.SharpenBlur.Strength = 30;
        auto* page = form.findChild<TActionPage*>();
        page->ShowJob();
        // Each action's editor is opened in turn; the previews finish and the pending events are
        // handled so the panel is painted before its shot is named actions_ plus the option name.
        for (const TAction& action : Actions()) {
            page->ToggleEditor(action.Kind);
            form.Previews().WaitForDone();
            QCoreApplication::processEvents();
            const QByteArray name = "actions_" + QByteArray(action.OptionName);
            Shoot(form, language, name.constData(), action.PanelName);
        }
        // Undoing: the panels are collapsed and the job is reset, keeping only its action order.
        page->Stack()->CollapseAll();
        const TActionOrder order = job.ActionOrder;
        job = TBatchJob();
        job.ActionOrder = order;
        page->ShowJob();
    }

    // The lambda is called inside QTRY so it is evaluated afresh on every poll; every row needs a
    // thumbnail, then the thumbnail work is waited for.
    void WaitForThumbnails(TFormMain& form) {
        QTRY_VERIFY_WITH_TIMEOUT(
            [&form] {
                for (int row = 0; row < form.SourceList().rowCount(); ++row) {
                    if (!form.SourceList().HasThumbnail(row)) {
                        return false;
                    }
                }
                return true;
            }(),
            30000);
        form.Thumbnails().WaitForDone();
        QTest::qWait(100);
    }

    // Checks the window size and that the control is visible and lies inside the window, grabs the
    // window's area from the screen, saves it, and requires the control's area of the shot to be
    // drawn.
    void Shoot(TFormMain& form, const QString& language, const char* page, const char* control,
               int settle = 250) {
        QTest::qWait(settle);
        QCOMPARE(form.size(), QSize(960, 720));
        auto* main = form.findChild<QWidget*>(QLatin1String(control));
        QVERIFY2(main != nullptr && main->isVisible(), control);
        const QRect inWindow(main->mapTo(&form, QPoint(0, 0)), main->size());
        QVERIFY2(form.rect().contains(inWindow), control);

        QScreen* screen = form.screen();
        const QImage shot =
            screen->grabWindow(0, form.x(), form.y(), form.width(), form.height()).toImage();
        const QString name =
            QStringLiteral("%1_%2_x%3.png").arg(language, QLatin1String(page), fScale);
        QVERIFY(shot.save(fOut.filePath(name)));
        // The shot is in device pixels and the window in logical ones: at scale 2 a 960-wide
        // window gives a 1920-wide shot, and a control at (10, 20, 100 x 30) maps to (20, 40, 200
        // x 60).
        const qreal ratio = shot.width() / qreal(form.width());
        const QRect onShot(QPoint(int(inWindow.x() * ratio), int(inWindow.y() * ratio)),
                           QSize(int(inWindow.width() * ratio), int(inWindow.height() * ratio)));
        QVERIFY2(IsDrawn(shot.copy(onShot)), control);
    }

    // fOut is the screenshot folder in the build tree; fScale is the text of QT_SCALE_FACTOR,
    // defaulting to 1.
    QDir fOut;
    QString fScale;
};

QTEST_MAIN(TWindowScreenshotTest)
#include "window_screenshot_test.moc"
