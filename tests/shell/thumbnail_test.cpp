// Thumbnails: made small and upright from good files, the broken-image picture for bad ones,
// a cache that stays within its bound and notices a rewritten file, and the explorer that shows
// a folder's images and empties when the folder goes.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "shell/bridge/readable_formats.h"
#include "shell/bridge/thumbnail_cache.h"
#include "shell/bridge/thumbnail_service.h"
#include "shell/widgets/explorer_view.h"

using namespace quillmere::shell;

namespace {

const QString CorpusDir = QStringLiteral(QM_SHARED_DIR "/corpus");

// The failure is recorded, but QVERIFY in a void helper only leaves the helper, so the calling
// test keeps running afterwards.
void WriteImage(const QString& path, QSize size, QColor colour, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path, format));
}

// The pixels are left unset; the cache test uses these images only for their byte size, 10 x 10 at
// 4 bytes each giving 400.
QImage Sized(int width, int height) {
    return QImage(width, height, QImage::Format_RGB32);
}

}  // namespace

class TThumbnailTest : public QObject {
    Q_OBJECT
  private slots:
    // Registers the compiled-in resource bundle named resources before any test runs.
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    // Sixteen rows: each orientation value from 1 to 8 once for each shape, and the landscape
    // column says which side of the finished thumbnail must be the longer.
    void PhotosBecomeSmallAndUpright_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("landscape");
        // The corpus photographs are stored turned and carry the tag that turns them back.
        for (int orientation = 1; orientation <= 8; ++orientation) {
            QTest::addRow("landscape %d", orientation)
                << QStringLiteral("/jpeg/Landscape_%1.jpg").arg(orientation) << true;
            QTest::addRow("portrait %d", orientation)
                << QStringLiteral("/jpeg/Portrait_%1.jpg").arg(orientation) << false;
        }
    }
    // The longest side must be exactly the asked 96, whatever way the stored photo is turned, and
    // the result must not be the broken-image fallback.
    void PhotosBecomeSmallAndUpright() {
        QFETCH(QString, file);
        QFETCH(bool, landscape);
        if (!QDir(CorpusDir).exists()) {
            QSKIP("../shared/corpus is absent");
        }
        const QImage thumbnail = MakeThumbnail(CorpusDir + file, 96);
        QCOMPARE(std::max(thumbnail.width(), thumbnail.height()), 96);
        QCOMPARE(thumbnail.width() > thumbnail.height(), landscape);
        QVERIFY(thumbnail != BrokenImagePicture(96));
    }

    // The inputs are an empty file, text named .jpg, a path that does not exist, and every file in
    // the bad folder of each corpus subfolder.
    void BadFilesGetTheBrokenPictureOrWhatCouldBeRead() {
        if (!QDir(CorpusDir).exists()) {
            QSKIP("../shared/corpus is absent");
        }
        QTemporaryDir own;
        // The temporary QFile is opened and destroyed at once, leaving a zero-byte file behind.
        QFile(own.filePath("empty.png")).open(QIODevice::WriteOnly);
        QFile text(own.filePath("text.jpg"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("this is no picture");
        text.close();
        QStringList files{own.filePath("empty.png"), own.filePath("text.jpg"),
                          own.filePath("missing.bmp")};
        for (const QString& folder : QDir(CorpusDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDirIterator bad(CorpusDir + '/' + folder + "/bad", QDir::Files);
            while (bad.hasNext()) {
                files << bad.next();
            }
        }
        const QImage broken = BrokenImagePicture(64);
        QVERIFY(!broken.isNull());
        int brokenCount = 0;
        for (const QString& file : files) {
            const QImage thumbnail = MakeThumbnail(file, 64);
            // Broken or partly read, every result must be a real image within 64 x 64.
            QVERIFY2(!thumbnail.isNull() && thumbnail.width() <= 64 && thumbnail.height() <= 64,
                     qPrintable(file));
            // The comparison adds 0 or 1.
            brokenCount += thumbnail == broken;
        }
        // Text and a missing file must give exactly the broken picture; other bad files may yield
        // a partial image instead.
        QCOMPARE(MakeThumbnail(own.filePath("text.jpg"), 64), broken);
        QCOMPARE(MakeThumbnail(own.filePath("missing.bmp"), 64), broken);
        // Only a majority is demanded, because some damaged files still give what could be read;
        // with 10 files at least 6 must be broken.
        QVERIFY(brokenCount > files.size() / 2);
    }

    // The bound holds three 10 x 10 thumbnails: 3 x 400 = 1200 bytes.
    void TheCacheDropsTheLeastRecentlyUsedBeyondItsBound() {
        const qsizetype one = Sized(10, 10).sizeInBytes();
        TThumbnailCache cache(3 * one);
        const TFileStamp stamp{1, 100};
        for (const char* name : {"a", "b", "c"}) {
            cache.Insert(name, 10, stamp, Sized(10, 10));
        }
        QVERIFY(cache.Find("a", 10));  // a is used again, so b is now the oldest
        // This would reach 1600 bytes, over 1200, so the least recently used entry, b, has to go.
        cache.Insert("d", 10, stamp, Sized(10, 10));
        QCOMPARE(cache.Count(), 3);
        QVERIFY(cache.Bytes() <= cache.Bound());
        QVERIFY(!cache.Find("b", 10));
        QVERIFY(cache.Find("a", 10));
        // Entries are keyed by name and size together, and a at size 20 was never inserted.
        QVERIFY(!cache.Find("a", 20));
        // A file written again is made again.
        QVERIFY(cache.FindCurrent("a", 10, stamp));
        // FindCurrent also compares the stamp; a change in either of its two values counts as a
        // rewritten file.
        QVERIFY(!cache.FindCurrent("a", 10, TFileStamp{2, 100}));
        QVERIFY(!cache.FindCurrent("a", 10, TFileStamp{1, 101}));
        // One thumbnail larger than the bound still stays: it is about to be painted.
        cache.Insert("big", 10, stamp, Sized(40, 40));
        // At 40 x 40 x 4 = 6400 bytes it exceeds the whole bound, so all three older entries are
        // dropped and only big is kept.
        QCOMPARE(cache.Count(), 1);
    }

    // The service works in the background: Thumbnail answers null until the picture is made, and
    // Ready is emitted when it is.
    void ARewrittenFileGetsANewThumbnail() {
        QTemporaryDir folder;
        const QString path = folder.filePath("picture.png");
        WriteImage(path, QSize(300, 200), Qt::red, "PNG");
        TThumbnailService service;
        QSignalSpy ready(&service, &TThumbnailSource::Ready);
        QVERIFY(service.Thumbnail(path, 60).isNull());
        QVERIFY(service.Thumbnail(path, 60).isNull());  // asked twice, made once
        QVERIFY(ready.wait(10000));
        // 300 x 200 fitted into 60 gives 60 x 40, and the centre pixel keeps the fill colour.
        QCOMPARE(service.Thumbnail(path, 60).size(), QSize(60, 40));
        QCOMPARE(service.Thumbnail(path, 60).pixelColor(30, 20), QColor(Qt::red));

        WriteImage(path, QSize(100, 200), Qt::blue, "PNG");
        service.Request(path, 60);
        QVERIFY(ready.wait(10000));
        // Two signals in all shows that the two earlier requests produced one making.
        QCOMPARE(ready.count(), 2);
        // The new 100 x 200 picture fitted into 60 gives 30 x 60.
        QCOMPARE(service.Thumbnail(path, 60).size(), QSize(30, 60));
        QCOMPARE(service.Thumbnail(path, 60).pixelColor(15, 30), QColor(Qt::blue));
    }

    void TheExplorerShowsTheFoldersImagesAndEmptiesWhenItGoes() {
        QTemporaryDir root;
        const QString folder = root.filePath("photos");
        // A folder whose name ends in .jpg must not be listed as a file.
        QDir().mkpath(folder + "/sub.jpg");
        for (const char* name : {"b.png", "A.JPG", "c.Bmp"}) {
            // Every name not ending in png is written as JPEG data, c.Bmp included.
            WriteImage(folder + '/' + name, QSize(8, 8), Qt::green,
                       QByteArray(name).endsWith("png") ? "PNG" : "JPEG");
        }
        // Both are empty files that the expected list leaves out.
        QFile(folder + "/notes.txt").open(QIODevice::WriteOnly);
        QFile(folder + "/.hidden.png").open(QIODevice::WriteOnly);
        TThumbnailService service;
        TExplorerView explorer(service, NamePatterns(ReadableExtensions()));
        explorer.resize(600, 400);
        explorer.show();
        QSignalSpy loaded(&explorer, &TExplorerView::FolderLoaded);
        explorer.ShowFolder(folder);
        // FolderLoaded may already have been emitted inside ShowFolder, so the count is checked
        // before waiting.
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        QTRY_COMPARE(explorer.ShownFiles(),
                     (QStringList{folder + "/A.JPG", folder + "/b.png", folder + "/c.Bmp"}));

        // A picture saved again under its name, in place or by replacing the file, gets a new
        // thumbnail: at once when replaced, when the folder is shown again when written over.
        const auto colourOf = [&explorer](int row) {
            // Row 1 is b.png in the listed order; pixel (4, 4) is read from the row's decoration
            // image.
            const QModelIndex file = explorer.model()->index(row, 0, explorer.rootIndex());
            return file.data(Qt::DecorationRole).value<QImage>().pixelColor(4, 4);
        };
        QTRY_COMPARE(colourOf(1), QColor(Qt::green));
        // The replacement is written outside the folder and then renamed in, so the folder loses
        // one file and gains another instead of seeing a write in place.
        WriteImage(root.filePath("new.png"), QSize(16, 8), Qt::blue, "PNG");
        QVERIFY(QFile::remove(folder + "/b.png"));
        QVERIFY(QFile::rename(root.filePath("new.png"), folder + "/b.png"));
        QTRY_COMPARE_WITH_TIMEOUT(colourOf(1), QColor(Qt::blue), 10000);
        // This time the same file is written over in place, so the explorer shows another folder
        // and then this one again.
        WriteImage(folder + "/b.png", QSize(8, 16), Qt::red, "PNG");
        explorer.ShowFolder(root.path());
        explorer.ShowFolder(folder);
        QTRY_COMPARE_WITH_TIMEOUT(colourOf(1), QColor(Qt::red), 10000);

        // Row 2 (c.Bmp) is selected before row 0 (A.JPG), and OrderedSelection must report the
        // order of selecting, not the row order.
        explorer.selectionModel()->select(explorer.model()->index(2, 0, explorer.rootIndex()),
                                          QItemSelectionModel::Select);
        explorer.selectionModel()->select(explorer.model()->index(0, 0, explorer.rootIndex()),
                                          QItemSelectionModel::Select);
        QCOMPARE(explorer.OrderedSelection(), (QStringList{folder + "/c.Bmp", folder + "/A.JPG"}));

        // Deleting the shown folder must empty both the listing and the selection.
        QVERIFY(QDir(folder).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(explorer.ShownFiles().isEmpty(), 10000);
        QVERIFY(explorer.OrderedSelection().isEmpty());
    }
};

QTEST_MAIN(TThumbnailTest)
#include "thumbnail_test.moc"
