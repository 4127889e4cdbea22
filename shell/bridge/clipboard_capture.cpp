#include "shell/bridge/clipboard_capture.h"

#include <QClipboard>
#include <optional>
#include <vector>

#include "io/file_types.h"
#include "io/io_params.h"
#include "paste/clipboard_paste.h"
#include "shell/bridge/bitmap_image.h"

namespace quillmere::shell {

namespace {

/// What the clipboard offered at one change: the first picture format a paste takes, and its
/// bytes. The worker decodes from it, never from the clipboard, which lives on the window's
/// thread.
struct TClipboardSnapshot {
    std::optional<TQmClipboardFormat> Taken;
    std::optional<std::vector<std::uint8_t>> Data;

    /// Reads the clipboard once; Qt's clipboard is never busy, so there is no retrying.
    static TClipboardSnapshot Take(TQmClipboard& clipboard) {
        TClipboardSnapshot snapshot;
        if (!clipboard.Open()) {
            return snapshot;
        }
        for (const TQmClipboardFormat format : PasteFormats) {
            if (clipboard.HasFormat(format)) {
                snapshot.Taken = format;
                snapshot.Data = clipboard.Data(format);
                break;
            }
        }
        clipboard.Close();
        return snapshot;
    }
};

/// The PNG reader gives up halfway on damaged data; the rows read so far are no picture to
/// take.
bool Decoded(const TQmBitmap& picture, TQmClipboardFormat format) {
    if (picture.IsEmpty()) {
        return false;
    }
    return format != TQmClipboardFormat::Png ||
           (picture.Params() != nullptr && picture.Params()->FileType == qmftPNG);
}

}  // namespace

/// A picture pasted from a change of the clipboard, with its digest and thumbnail.
struct TPastedPicture {
    std::shared_ptr<const TQmBitmap> Picture;
    QString Digest;
    QImage Thumbnail;
};

namespace {

/// Decodes the snapshot's picture, on a worker; nothing when it holds no picture that decodes.
std::shared_ptr<TPastedPicture> Paste(const TClipboardSnapshot& snapshot, int thumbnailSize) {
    if (!snapshot.Taken || !snapshot.Data) {
        return nullptr;
    }
    auto picture = std::make_shared<TQmBitmap>();
    picture->SetParamsEnabled(true);
    try {
        PastePicture(*snapshot.Taken, *snapshot.Data, *picture);
        if (!Decoded(*picture, *snapshot.Taken)) {
            return nullptr;
        }
        auto pasted = std::make_shared<TPastedPicture>();
        pasted->Digest = QString::fromStdString(picture->GetHash(qmhaMD5));
        TQmBitmap copy;
        copy.Assign(*picture);
        pasted->Thumbnail = ShrinkToThumbnail(copy, thumbnailSize);
        pasted->Picture = std::move(picture);
        return pasted;
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

TClipboardCapture::TClipboardCapture(QClipboard* clipboard, int thumbnailSize, QObject* parent)
    : QObject(parent), fClipboard(clipboard), fSource(clipboard), fThumbnailSize(thumbnailSize) {
    fPool.setMaxThreadCount(1);
}

TClipboardCapture::~TClipboardCapture() {
    Leave();
    fPool.waitForDone();
}

void TClipboardCapture::Join() {
    if (Joined() || fSource == nullptr) {
        return;
    }
    fWatch = connect(fSource, &QClipboard::dataChanged, this, &TClipboardCapture::ClipboardChanged);
    ClipboardChanged();
}

void TClipboardCapture::Leave() {
    disconnect(fWatch);
    fWatch = {};
}

void TClipboardCapture::ClipboardChanged() {
    auto snapshot = std::make_shared<TClipboardSnapshot>(TClipboardSnapshot::Take(fClipboard));
    if (!snapshot->Taken) {
        emit ChangeHandled();
        return;
    }
    const int size = fThumbnailSize;
    fPastes.Start(
        fPool, 0, [snapshot, size] { return Paste(*snapshot, size); },
        [this](const std::shared_ptr<TPastedPicture>& pasted) { Deliver(pasted); },
        [this] { emit ChangeHandled(); });
}

void TClipboardCapture::Deliver(const std::shared_ptr<TPastedPicture>& pasted) {
    if (pasted && pasted->Digest != fDigest) {
        fDigest = pasted->Digest;
        emit PictureTaken(pasted->Picture, pasted->Thumbnail);
    }
    emit ChangeHandled();
}

}  // namespace quillmere::shell
