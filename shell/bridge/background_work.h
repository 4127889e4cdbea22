#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace quillmere::shell {

/// Work that runs on a thread pool and hands its result to an object on the window's thread.
/// The result arrives queued, as an event of the receiver, and only while nothing has been
/// dropped since the work started: a late result of an old list, size or image must never
/// replace that of the newer one. A result that comes after this object has gone is dropped
/// as well, so the pool's threads may outlive the receiver.
class TBackgroundWork {
  public:
    /// `receiver` gets the results on its thread; this object is one of its members.
    explicit TBackgroundWork(QObject* receiver)
        : fReceiver(std::make_shared<TReceiver>(receiver)) {}
    ~TBackgroundWork() {
        const std::lock_guard lock(fReceiver->Lock);
        fReceiver->Object = nullptr;
    }
    TBackgroundWork(const TBackgroundWork&) = delete;
    TBackgroundWork& operator=(const TBackgroundWork&) = delete;

    /// The results of the work started so far are dropped.
    void DropStarted() { ++fGeneration; }

    /// Runs `work()` on `pool` with `priority`, then `deliver(result)` (or `deliver()` for work
    /// without a result) on the receiver's thread; `dropped()` instead when the result was
    /// dropped by DropStarted.
    template <typename TWork, typename TDeliver, typename TDropped>
    void Start(QThreadPool& pool, int priority, TWork work, TDeliver deliver, TDropped dropped) {
        const std::uint64_t generation = fGeneration;
        pool.start(
            [this, receiver = fReceiver, generation, work, deliver, dropped] {
                if constexpr (std::is_void_v<decltype(work())>) {
                    work();
                    Post(this, *receiver, generation, deliver, dropped);
                } else {
                    Post(
                        this, *receiver, generation,
                        [deliver, result = work()] { deliver(result); }, dropped);
                }
            },
            priority);
    }
    template <typename TWork, typename TDeliver>
    void Start(QThreadPool& pool, int priority, TWork work, TDeliver deliver) {
        Start(pool, priority, std::move(work), std::move(deliver), [] {});
    }

  private:
    struct TReceiver {
        explicit TReceiver(QObject* object) : Object(object) {}
        std::mutex Lock;
        QObject* Object;
    };

    /// Called on the pool's thread, where `self` may be gone: the receiver's lock keeps it (and
    /// the receiver) from going while the event is posted, and once posted, the receiver's own
    /// end drops the event.
    template <typename TDeliver, typename TDropped>
    static void Post(TBackgroundWork* self, TReceiver& receiver, std::uint64_t generation,
                     TDeliver deliver, TDropped dropped) {
        const std::lock_guard lock(receiver.Lock);
        if (receiver.Object == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            receiver.Object,
            [self, generation, deliver, dropped] {
                if (generation == self->fGeneration) {
                    deliver();
                } else {
                    dropped();
                }
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<TReceiver> fReceiver;
    /// Read and raised on the receiver's thread only.
    std::uint64_t fGeneration = 0;
};

}  // namespace quillmere::shell
