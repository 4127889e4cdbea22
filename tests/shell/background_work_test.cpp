// Work on a pool whose results come back to the window's thread: only the newest request's
// result is delivered, and a result that comes after its receiver has gone is dropped.
#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

#include "shell/bridge/background_work.h"

using namespace quillmere::shell;

namespace {

/// A receiver as the window's objects hold the helper: as a member, beside their pool.
class TReceiver : public QObject {
  public:
    QThreadPool Pool;
    TBackgroundWork Work{this};
    QList<int> Delivered;
    int Dropped = 0;
    QThread* DeliveredOn = nullptr;

    ~TReceiver() override { Pool.waitForDone(); }

    void Start(int value, QSemaphore* gate = nullptr) {
        Work.Start(
            Pool, 0,
            [value, gate] {
                if (gate != nullptr) {
                    gate->acquire();
                }
                return value;
            },
            [this](int result) {
                Delivered << result;
                DeliveredOn = QThread::currentThread();
            },
            [this] { ++Dropped; });
    }
};

}  // namespace

class TBackgroundWorkTest : public QObject {
    Q_OBJECT
  private slots:
    void TheResultArrivesQueuedOnTheReceiversThread() {
        TReceiver receiver;
        receiver.Start(7);
        receiver.Pool.waitForDone();
        // Queued: nothing arrives before the window's thread handles its events.
        QVERIFY(receiver.Delivered.isEmpty());
        QCoreApplication::sendPostedEvents(&receiver);
        QCOMPARE(receiver.Delivered, QList<int>{7});
        QCOMPARE(receiver.DeliveredOn, QThread::currentThread());
    }

    void ResultsStartedBeforeADropGoToDropped() {
        TReceiver receiver;
        receiver.Pool.setMaxThreadCount(1);
        QSemaphore gate;
        receiver.Start(1, &gate);
        receiver.Start(2, &gate);
        receiver.Work.DropStarted();
        receiver.Start(3, &gate);
        gate.release(3);
        receiver.Pool.waitForDone();
        QCoreApplication::sendPostedEvents(&receiver);
        QCOMPARE(receiver.Delivered, QList<int>{3});
        QCOMPARE(receiver.Dropped, 2);
    }

    void AResultAfterTheReceiverHasGoneIsDropped() {
        // The program's pool outlives the receiver, as a folder listing's does.
        QThreadPool pool;
        QSemaphore gate;
        std::atomic<bool> delivered = false;
        {
            QObject receiver;
            TBackgroundWork work(&receiver);
            work.Start(
                pool, 0,
                [&gate] {
                    gate.acquire();
                    return 1;
                },
                [&delivered](int) { delivered = true; });
        }
        gate.release();
        pool.waitForDone();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!delivered);
    }
};

QTEST_GUILESS_MAIN(TBackgroundWorkTest)
#include "background_work_test.moc"
