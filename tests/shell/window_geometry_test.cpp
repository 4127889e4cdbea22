// The program's own maximise logic, start-up placement and edge snapping, on fake work areas.
#include <QTest>

#include "shell/widgets/window_geometry.h"

using namespace quillmere::shell;

class TWindowGeometryTest : public QObject {
    Q_OBJECT
  private slots:
    void FirstStartIsCentredAtTheDesignedSize() {
        const QRect area(0, 0, 1920, 1040);
        QCOMPARE(InitialBounds({}, {}, {}, {}, area), QRect(480, 160, 960, 720));
        // A stored size below the minimum is not trusted either.
        QCOMPARE(InitialBounds(10, 20, 300, 200, area), QRect(480, 160, 960, 720));
        QCOMPARE(InitialBounds(10, 20, 1000, 800, area), QRect(10, 20, 1000, 800));
    }

    void AWindowOfTheWorkAreasSizeStartsMaximised() {
        // The second monitor's work area sits right of the first and below a panel.
        const QRect area(1920, 30, 2560, 1410);
        TWindowGeometry geometry;
        geometry.DetectMaximizedAtStart(area, area);
        QVERIFY(geometry.Maximized());
        // The first press of the maximise button shrinks it to 960 x 720 centred there.
        const QRect restored = geometry.ToggleMaximized(area, area);
        QCOMPARE(restored, QRect(1920 + 1280 - 480, 30 + 705 - 360, 960, 720));
        QVERIFY(!geometry.Maximized());
    }

    void AnyOtherSizeStartsNormal() {
        TWindowGeometry geometry;
        geometry.DetectMaximizedAtStart(QRect(0, 0, 1920, 1000), QRect(0, 0, 1920, 1040));
        QVERIFY(!geometry.Maximized());
    }

    void MaximiseRemembersTheBoundsToReturnTo() {
        const QRect area(0, 0, 1600, 900);
        const QRect normal(100, 50, 1000, 760);
        TWindowGeometry geometry;
        QCOMPARE(geometry.ToggleMaximized(normal, area), area);
        QVERIFY(geometry.Maximized());
        QCOMPARE(geometry.ToggleMaximized(area, area), normal);
    }

    void AResizeGripClearsTheMaximisedState() {
        const QRect area(0, 0, 1600, 900);
        TWindowGeometry geometry;
        geometry.ToggleMaximized(QRect(100, 50, 1000, 760), area);
        geometry.ResizeStarted();
        QVERIFY(!geometry.Maximized());
        // So the next press maximises again.
        QCOMPARE(geometry.ToggleMaximized(QRect(10, 10, 1200, 800), area), area);
    }

    void EdgesWithinFivePixelsSnap() {
        const QRect area(0, 0, 1600, 900);
        struct TCase {
            QPoint At;
            QPoint Expected;
        };
        for (const TCase& c :
             {TCase{{5, 5}, {0, 0}}, TCase{{-4, 300}, {0, 300}}, TCase{{6, 300}, {6, 300}},
              TCase{{1600 - 960 - 3, 900 - 720 + 5}, {640, 180}}, TCase{{200, 170}, {200, 170}}}) {
            QCOMPARE(SnapToEdges(QRect(c.At, QSize(960, 720)), area), c.Expected);
        }
    }
};

QTEST_GUILESS_MAIN(TWindowGeometryTest)
#include "window_geometry_test.moc"
