// The preview list and its sources on the offscreen platform: the list model's moves, drops
// between entries, the duplicate question, the folder import with its format filter and its
// "Abbrechen", the drop-zone picture, and the format switches' coupling.
#include <QAbstractItemModelTester>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QUrl>

#include "shell/models/image_list_model.h"
#include "shell/pages/preview_panel.h"
#include "shell/presenters/format_switches.h"
#include "shell/widgets/explorer_view.h"
#include "shell/widgets/folder_tree.h"
#include "shell/widgets/switch_button.h"
#include "shell/widgets/task_dialog.h"
#include "shell/widgets/thumbnail_strip.h"
#include "window_fixture.h"

using namespace quillmere::shell;
using namespace quillmere::shell::testing;

namespace {

/// Thumbnails that never arrive: the model's logic alone.
class TNoThumbnails : public TThumbnailSource {
  public:
    // Always an empty image and no request, so the model sees no thumbnails at all.
    QImage Thumbnail(const QString&, int) override { return {}; }
    void Request(const QString&, int) override {}
};

/// A folder of small images, written by Qt's own writers in the format of each name.
struct TImageFolder {
    // QTemporaryDir removes the folder and its files when the struct is destroyed.
    QTemporaryDir Dir;
    explicit TImageFolder(const QStringList& names) {
        for (const QString& name : names) {
            Write(name);
        }
    }
    QString Path(const QString& name) const { return Dir.filePath(name); }
    QStringList Paths(const QStringList& names) const {
        QStringList paths;
        for (const QString& name : names) {
            paths << Path(name);
        }
        return paths;
    }
    void Write(const QString& name) const {
        QImage image(24, 16, QImage::Format_RGB32);
        // The hue comes from the name's hash modulo 360; the colour itself is never checked.
        image.fill(QColor::fromHsv(static_cast<int>(qHash(name) % 360), 200, 200));
        const QString suffix = QFileInfo(name).suffix().toLower();
        // Any suffix other than png or bmp is written as JPEG, so e.g. notes.txt holds JPEG data
        // under a .txt name.
        const char* format = suffix == "png" ? "PNG" : suffix == "bmp" ? "BMP" : "JPEG";
        // QVERIFY here only returns from Write on failure, after recording the failure in the
        // running test.
        QVERIFY(image.save(Path(name), format));
    }
};

// Compares file names only, since the temporary folder's path differs on each run.
QStringList Names(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) {
        names << QFileInfo(path).fileName();
    }
    return names;
}

/// A started window on one of the source pages, its questions answered by `answers` in turn
/// (OK once they run out) and counted.
struct TSourceWindow {
    TFixture Fixture;
    // Built from the fixture declared above it, so member order matters.
    TWindow Window{Fixture};
    // Consumed from the front, one per dialog.
    QList<int> Answers;
    // The text of each dialog shown, in order.
    QStringList Asked;

    TSourceWindow() {
        Window.Session.StoreLanguage("de");
        // Without a started window no test of this struct can run, so the whole run stops.
        if (!Window.Form.Start()) {
            qFatal("the window did not start");
        }
        Window.Form.resize(960, 720);
        Window.Form.show();
        Window.Form.SetDialogRunner([this](TTaskDialog& dialog) {
            // Reads the first QLabel that is a direct child of the dialog, skipping labels nested
            // deeper.
            Asked << dialog.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)->text();
            return Answers.isEmpty() ? TTaskDialog::FirstButton : Answers.takeFirst();
        });
    }
    TImageListModel& List() { return Window.Form.SourceList(); }
    TThumbnailStrip* Strip() { return Window.Find<TThumbnailStrip>("MViewPreview"); }
    // qWaitFor keeps processing events while polling; false after 20 seconds with the adder still
    // running.
    bool WaitForAdding() {
        return QTest::qWaitFor([this] { return !Window.Form.Adder().Running(); }, 20000);
    }
    /// Drags the files onto the strip and drops them there, at a point between two entries or
    /// behind the last one.
    void Drop(const QStringList& paths, QPoint at) {
        // The MIME data lives on the stack and outlives all three events, which only hold a
        // pointer to it.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls << QUrl::fromLocalFile(path);
        }
        data.setUrls(urls);
        QWidget* viewport = Strip()->viewport();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        // Without an accepted enter, the strip would not be offered the move and the drop.
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        // QDropEvent takes a floating-point position, hence the conversion.
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
    }
    /// The point in the gap before entry `row`.
    QPoint GapBefore(int row) {
        // Two pixels inside the cell's left edge at its vertical centre, in viewport coordinates
        // as Drop expects.
        const QRect cell = Strip()->visualRect(List().index(row));
        return QPoint(cell.left() + 2, cell.center().y());
    }
    void Import(const QString& folder) {
        // The folder tree must show the folder before the import button is clicked, since the
        // import reads that folder.
        Window.Find<TFolderTree>("ShellTreeViewFolder")->ShowFolder(folder);
        Window.Click("ButtonFolderImport");
    }
};

}  // namespace

// The list tests on the offscreen platform; each builds its own window and folder.
class TSourceListTest : public QObject {
    Q_OBJECT
  private slots:
    // Rows are positions in "abcdef" before the move and before is the position the moved entries
    // go in front of; e.g. rows {0, 4} before 3 takes out a and e, leaving bcdf, and puts them
    // before d, giving bcaedf.
    void MovingRowsKeepsTheirOrderAndTheSelection_data() {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("order");
        QTest::newRow("one to the front") << QList<int>{3} << 0 << "dabcef";
        QTest::newRow("one to the end") << QList<int>{1} << 6 << "acdefb";
        QTest::newRow("two apart into the middle") << QList<int>{0, 4} << 3 << "bcaedf";
        QTest::newRow("onto itself") << QList<int>{2, 3} << 3 << "abcdef";
        // The repeated 5 counts once and the rows go in row order, b before f, whatever order they
        // are listed in.
        QTest::newRow("unsorted with a repeat") << QList<int>{5, 1, 5} << 0 << "bfacde";
    }
    void MovingRowsKeepsTheirOrderAndTheSelection() {
        QFETCH(QList<int>, rows);
        QFETCH(int, before);
        QFETCH(QString, order);
        TNoThumbnails thumbnails;
        TImageListModel model(false, thumbnails, 128);
        // The tester watches the model's signals during the move and reports any inconsistency as
        // a test failure.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const QChar name : QStringLiteral("abcdef")) {
            model.Append(name);
        }
        // The selection model sits on the same model, so it follows the moved rows.
        QItemSelectionModel selection(&model);
        for (const int row : rows) {
            selection.select(model.index(row), QItemSelectionModel::Select);
        }
        // MoveRows returns the new rows of the moved entries; the selection must cover exactly
        // those rows.
        const QList<int> moved = model.MoveRows(rows, before);
        QCOMPARE(model.Paths().join(QString()), order);
        QStringList selected;
        for (const QModelIndex& index : selection.selectedIndexes()) {
            QVERIFY(moved.contains(index.row()));
            selected << model.Path(index.row());
        }
        QCOMPARE(selected.size(), moved.size());
    }

    void DroppedFilesGoBetweenEntriesInTheirOrder() {
        TSourceWindow source;
        TImageFolder folder({"1.png", "2.png", "3.png", "4.png", "x.png", "y.png", "z.png"});
        source.Window.Click("TileManual");
        source.List().Insert(0, folder.Paths({"1.png", "2.png", "3.png", "4.png"}));
        // Lets queued events run before the strip's cell rectangles are read by GapBefore.
        QCoreApplication::processEvents();
        // Dropped on the gap between the second and the third entry, in selection order.
        source.Drop(folder.Paths({"z.png", "x.png", "y.png"}), source.GapBefore(2));
        QVERIFY(source.WaitForAdding());
        QCOMPARE(Names(source.List().Paths()),
                 (QStringList{"1.png", "2.png", "z.png", "x.png", "y.png", "3.png", "4.png"}));
        // Dropping new files raises no question.
        QVERIFY(source.Asked.isEmpty());
    }

    void ADuplicateIsAskedAbout_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("expected");
        // "OK" passes over the duplicate and goes on; "Abbrechen" adds none of the rest.
        QTest::newRow("OK") << 100 << QStringList{"a.png", "b.png", "c.png", "d.png"};
        // 101 is the "Abbrechen" answer: d.png, behind the duplicate, is not added.
        QTest::newRow("Abbrechen") << 101 << QStringList{"a.png", "b.png", "c.png"};
    }
    void ADuplicateIsAskedAbout() {
        QFETCH(int, answer);
        QFETCH(QStringList, expected);
        TSourceWindow source;
        TImageFolder folder({"a.png", "b.png", "c.png", "d.png", "gone.png"});
        // The removed file still appears in the drop, as a path with no file behind it.
        QFile::remove(folder.Path("gone.png"));
        source.Window.Click("TileManual");
        source.List().Insert(0, folder.Paths({"a.png", "b.png"}));
        source.Answers = {answer};
        // A point to the right of the two entries, which the strip takes as behind the last one.
        source.Drop(folder.Paths({"gone.png", "c.png", "a.png", "d.png"}), QPoint(900, 40));
        QVERIFY(source.WaitForAdding());
        QCOMPARE(Names(source.List().Paths()), expected);
        // Asked once, about the file that is in the list; the vanished one is passed over.
        QCOMPARE(source.Asked, QStringList{source.Window.Texts.Message(31)});
    }

    void ImportingAFolderTwiceAsksAboutTheFirstFileAndAbbrechenKeepsTheList() {
        TSourceWindow source;
        // The listing sorts case-insensitively and by the numbers' values, Img1.JPG, img2.jpg,
        // img10.jpg; notes.txt and .hidden.png are not listed.
        TImageFolder folder({"img10.jpg", "img2.jpg", "Img1.JPG", "notes.txt", ".hidden.png"});
        source.Window.Click("TileFolder");
        source.Import(folder.Dir.path());
        // While the import runs, both Weiter and the import button are disabled.
        QVERIFY(!source.Window.Find<QPushButton>("ButtonFolderNext")->isEnabled());
        QVERIFY(!source.Window.Find<QPushButton>("ButtonFolderImport")->isEnabled());
        QVERIFY(source.WaitForAdding());
        QVERIFY(source.Window.Find<QPushButton>("ButtonFolderNext")->isEnabled());
        QCOMPARE(Names(source.List().Paths()), (QStringList{"Img1.JPG", "img2.jpg", "img10.jpg"}));

        // The second import meets Img1.JPG already in the list first; "Abbrechen" stops it there,
        // so the list keeps its three rows.
        source.Answers = {101};
        source.Import(folder.Dir.path());
        QVERIFY(source.WaitForAdding());
        QCOMPARE(source.Asked, QStringList{source.Window.Texts.Message(31)});
        QCOMPARE(source.List().rowCount(), 3);
    }

    void TheFormatFilterDecidesWhatIsListed_data() {
        QTest::addColumn<QList<int>>("formatsOn");
        QTest::addColumn<QStringList>("listed");
        // The switch positions these rows use for JPEG and BMP.
        const int jpeg = 3;
        const int bmp = 0;
        // Upper-case E.JPE is listed with the JPEG switch on, so the extension match ignores case.
        QTest::newRow("JPEG only") << QList<int>{jpeg} << QStringList{"a.jpg", "b.jpeg", "E.JPE"};
        // The blank in "bmp,dib, rle" does not hide the run-length extension.
        QTest::newRow("BMP only") << QList<int>{bmp} << QStringList{"d.rle"};
        // -1 in a row stands for SetAll(true) rather than a single switch.
        QTest::newRow("all formats")
            << QList<int>{-1} << QStringList{"a.jpg", "b.jpeg", "c.png", "d.rle", "E.JPE"};
    }
    void TheFormatFilterDecidesWhatIsListed() {
        QFETCH(QList<int>, formatsOn);
        QFETCH(QStringList, listed);
        TSourceWindow source;
        TImageFolder folder({"a.jpg", "b.jpeg", "c.png", "E.JPE", "f.txt"});
        // d.rle holds PNG data, yet is listed only under the BMP switch, so the listing goes by
        // extension.
        QFile::copy(folder.Path("c.png"), folder.Path("d.rle"));
        TFormatSwitches& switches = source.Window.Form.FormatSwitches();
        // All switches go off first, so only the row's switches are on during the import.
        for (int i = 0; i < TFormatSwitches::Count; ++i) {
            switches.SetFormat(i, false);
        }
        for (const int on : formatsOn) {
            on < 0 ? switches.SetAll(true) : switches.SetFormat(on, true);
        }
        source.Window.Click("TileFolder");
        source.Import(folder.Dir.path());
        QVERIFY(source.WaitForAdding());
        QCOMPARE(Names(source.List().Paths()), listed);
    }

    void AnEmptyListingAsksOnceAndAddsNothing() {
        TSourceWindow source;
        TImageFolder folder({"readme.txt"});
        source.Window.Click("TileFolder");
        source.Import(folder.Dir.path());
        QVERIFY(source.WaitForAdding());
        // A folder with nothing to list asks exactly one question and adds no row.
        QCOMPARE(source.Asked, QStringList{source.Window.Texts.Message(37)});
        QCOMPARE(source.List().rowCount(), 0);
    }

    void AbbrechenDuringAnImportOnlyStopsIt() {
        TSourceWindow source;
        TImageFolder folder({"a.png"});
        source.Window.Click("TileFolder");
        source.Import(folder.Dir.path());
        // The import is checked as running right after the click, before any event is processed.
        QVERIFY(source.Window.Form.Adder().Running());
        // The first cancel during the import only stops it and keeps the folder page.
        source.Window.Click("ButtonFolderCancel");
        QCOMPARE(source.Window.Form.Flow().Page(), TPage::Folder);
        QVERIFY(source.WaitForAdding());
        // The import stopped before a.png was added.
        QCOMPARE(source.List().rowCount(), 0);
        // With no import running, the same button now leaves for the main menu.
        source.Window.Click("ButtonFolderCancel");
        QCOMPARE(source.Window.Form.Flow().Page(), TPage::Main);
    }

    void DeletingDownToThreeEntriesBringsBackTheDropZone() {
        TSourceWindow source;
        TImageFolder folder({"1.png", "2.png", "3.png", "4.png", "5.png"});
        source.Window.Click("TileManual");
        auto* panel = source.Window.Find<TPreviewPanel>("RzPanelPreview");
        // An empty manual list shows the drop zone; five entries hide it, four keep it hidden,
        // three bring it back.
        QVERIFY(panel->DropZoneShown());
        source.List().Insert(0, folder.Paths({"1.png", "2.png", "3.png", "4.png", "5.png"}));
        QVERIFY(!panel->DropZoneShown());
        TThumbnailStrip* strip = source.Strip();
        strip->setFocus();
        // Row 1, 2.png, is removed first; then row 0, 1.png, leaving three entries.
        strip->selectionModel()->select(source.List().index(1), QItemSelectionModel::Select);
        QTest::keyClick(strip, Qt::Key_Delete);
        QCOMPARE(source.List().rowCount(), 4);
        QVERIFY(!panel->DropZoneShown());
        strip->selectionModel()->select(source.List().index(0), QItemSelectionModel::Select);
        QTest::keyClick(strip, Qt::Key_Delete);
        QCOMPARE(Names(source.List().Paths()), (QStringList{"3.png", "4.png", "5.png"}));
        QVERIFY(panel->DropZoneShown());
        // The folder page shows the plain picture whatever the count.
        source.Window.Click("ButtonManualCancel");
        source.Window.Click("TileFolder");
        // The manual list's three entries are still there, yet the folder page hides the drop
        // zone.
        QVERIFY(!panel->DropZoneShown());
    }

    void TheFormatSwitchesAreCoupled() {
        TFormatSwitches switches;
        // Switching one format off also clears All.
        switches.SetFormat(5, false);
        QVERIFY(!switches.All());
        switches.SetAll(true);
        // Switching All on turns on every format.
        for (int i = 0; i < TFormatSwitches::Count; ++i) {
            QVERIFY(switches.Format(i));
        }
        switches.SetFormat(2, false);
        switches.SetAll(false);
        // Switching all formats off changes no format.
        QVERIFY(!switches.Format(2));
        QVERIFY(switches.Format(3));
    }

    void TheSwitchesShowTheirStateInTheLanguage() {
        TSourceWindow source;
        auto* jpeg = source.Window.Find<TSwitchButton>("ToggleSwitchFormatsJPEG");
        auto* all = source.Window.Find<TSwitchButton>("ToggleSwitchFormatsAll");
        // The click switches JPEG off; the switches' texts then come from the message table in
        // German.
        jpeg->click();
        QCOMPARE(jpeg->text(), source.Window.Texts.Message(84));
        QCOMPARE(all->text(), source.Window.Texts.Message(76));
        // Switching the language rewrites both the visible text and the accessible name of each
        // switch.
        QVERIFY(source.Window.Form.SwitchLanguage("en"));
        QCOMPARE(jpeg->text(), QStringLiteral("no JPEG"));
        QCOMPARE(jpeg->accessibleName(), QStringLiteral("no JPEG"));
        // Clicking All while it is off switches all formats on, so JPEG reads plain "JPEG" again.
        all->click();
        QCOMPARE(jpeg->text(), QStringLiteral("JPEG"));
    }

    void TheManualPageKeepsItsFolderAndThumbnailSize() {
        TImageFolder folder({"a.png"});
        TFixture fixture;
        {
            TWindow window(fixture);
            QVERIFY(window.Form.Start());
            window.Click("TileManual");
            window.Find<TFolderTree>("ShellTreeViewManual")->ShowFolder(folder.Dir.path());
            // Slider value 6 is expected to come back as a thumbnail size of 192 in the next
            // window, both in the view's own setting and its icon width.
            window.Find<QSlider>("TrackBarManualSize")->setValue(6);
            window.Form.SourceList().Append(folder.Path("a.png"));
            // Weiter with one entry in the list stores the page's folder and thumbnail size.
            window.Click("ButtonManualNext");
        }
        TWindow again(fixture);
        QVERIFY(again.Form.Start());
        again.Click("TileManual");
        QCOMPARE(again.Find<TFolderTree>("ShellTreeViewManual")->Folder(), folder.Dir.path());
        QCOMPARE(again.Find<TExplorerView>("MViewManual")->ThumbnailSize(), 192);
        QCOMPARE(again.Find<TExplorerView>("MViewManual")->iconSize().width(), 192);
    }

    void TheFolderPageStoresItsFolderAndSwitchesOnWeiter() {
        TImageFolder folder({"a.png"});
        TFixture fixture;
        {
            TWindow window(fixture);
            // Every question is answered 100.
            window.Form.SetDialogRunner([](TTaskDialog&) { return 100; });
            QVERIFY(window.Form.Start());
            window.Click("TileFolder");
            // Switch 4 is the one stored under FormatsPCX, as the checks below show; turning it
            // off also stores All as off.
            window.Form.FormatSwitches().SetFormat(4, false);
            window.Find<TFolderTree>("ShellTreeViewFolder")->ShowFolder(folder.Dir.path());
            window.Click("ButtonFolderImport");
            // qWaitFor's default timeout of five seconds bounds this wait.
            QVERIFY(QTest::qWaitFor([&] { return window.Form.SourceList().rowCount() == 1; }));
            window.Click("ButtonFolderNext");
        }
        // The values stored by the first window, read back as strings from the fixture.
        QCOMPARE(fixture.StoredValue("FolderAuto"), folder.Dir.path().toStdString());
        QCOMPARE(fixture.StoredValue("FormatsPCX"), std::string("0"));
        QCOMPARE(fixture.StoredValue("FormatsAll"), std::string("0"));
        TWindow again(fixture);
        QVERIFY(again.Form.Start());
        again.Click("TileFolder");
        QCOMPARE(again.Find<TFolderTree>("ShellTreeViewFolder")->Folder(), folder.Dir.path());
        // The second window restores the switch from the stored value.
        QVERIFY(!again.Find<TSwitchButton>("ToggleSwitchFormatsPCX")->isChecked());
    }
};

// QTEST_MAIN creates the widget application these window tests need.
QTEST_MAIN(TSourceListTest)
#include "source_list_test.moc"
