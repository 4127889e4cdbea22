#include "shell/bridge/thumbnail_service.h"

#include <QMetaObject>
#include <QPointer>

#include "shell/bridge/bitmap_image.h"

namespace quillmere::shell {

TThumbnailService::TThumbnailService(QObject* parent) : QObject(parent) {
    // Decoding is memory-bound and a run may be going on: two at a time keep one core for the
    // window and the run.
    fPool.setMaxThreadCount(2);
}

TThumbnailService::~TThumbnailService() {
    fPool.clear();
    fPool.waitForDone();
}

void TThumbnailService::Request(const QString& path, int size) {
    QPointer<TThumbnailService> self(this);
    fPool.start([self, path, size] {
        QImage thumbnail = LoadThumbnail(path, size);
        if (self) {
            QMetaObject::invokeMethod(
                self.data(),
                [self, path, thumbnail = std::move(thumbnail)] {
                    if (self) {
                        emit self->Ready(path, thumbnail);
                    }
                },
                Qt::QueuedConnection);
        }
    });
}

void TThumbnailService::CancelPending() {
    fPool.clear();
}

void TThumbnailService::WaitForDone() {
    fPool.waitForDone();
}

}  // namespace quillmere::shell
