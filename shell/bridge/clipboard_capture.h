#pragma once

#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <memory>

#include "image/bitmap.h"
#include "shell/bridge/background_work.h"
#include "shell/bridge/qt_clipboard.h"

class QClipboard;

namespace quillmere::shell {

struct TPastedPicture;

/// Watches the system clipboard and takes every new picture put on it. Each change is read on
/// the window's thread (Qt's clipboard lives there), and its picture is pasted through the
/// core's paste and digested on a worker, one change after the other, so that a large picture
/// never stops the window. A picture whose digest equals that of the last one taken is passed
/// over; anything that is no picture, or a damaged one, adds nothing.
class TClipboardCapture : public QObject {
    Q_OBJECT
  public:
    /// Thumbnails of the pictures taken are at most `thumbnailSize` pixels on the longer side.
    TClipboardCapture(QClipboard* clipboard, int thumbnailSize, QObject* parent = nullptr);
    /// Waits for the paste in progress.
    ~TClipboardCapture() override;

    /// Watches from now on, and takes what the clipboard holds now.
    void Join();
    void Leave();
    bool Joined() const { return static_cast<bool>(fWatch); }
    /// The next picture is taken even when it is the last one taken.
    void ForgetDigest() { fDigest.clear(); }
    /// Pictures still being pasted are dropped.
    void DropPending() { fPastes.DropStarted(); }
    /// The digest of the last picture taken: MD5, hexadecimal; empty when none.
    const QString& Digest() const { return fDigest; }
    /// Waits until the changes seen so far are pasted (their results still to be delivered).
    void WaitForPastes() { fPool.waitForDone(); }

  signals:
    /// A new picture, held in memory, with its thumbnail.
    void PictureTaken(std::shared_ptr<const quillmere::TQmBitmap> picture, const QImage& thumbnail);
    /// A change of the clipboard has been dealt with, whether a picture was taken or not.
    void ChangeHandled();

  private:
    void ClipboardChanged();
    void Deliver(const std::shared_ptr<TPastedPicture>& pasted);

    TQtClipboard fClipboard;
    QPointer<QClipboard> fSource;
    int fThumbnailSize;
    QMetaObject::Connection fWatch;
    QString fDigest;
    /// One thread: changes are pasted in the order they happened.
    QThreadPool fPool;
    TBackgroundWork fPastes{this};
};

}  // namespace quillmere::shell
