#include "shell/bridge/clipboard_capture.h"

#include <QClipboard>
#include <array>

#include "io/file_types.h"
#include "io/io_params.h"
#include "ops/image_proc.h"
#include "shell/bridge/bitmap_image.h"

namespace quillmere::shell {

namespace {

/// The formats in the order the core's paste prefers them, the order they are declared in.
constexpr std::array<TQmClipboardFormat, 4> PictureFormats = {
    TQmClipboardFormat::QuillmereRaw, TQmClipboardFormat::Png, TQmClipboardFormat::Dib,
    TQmClipboardFormat::EnhMetafile};

/// What the clipboard offered at one change: which picture formats, and the bytes of the one
/// the paste takes. The worker pastes from it as if it were the clipboard.
class TClipboardSnapshot final : public TQmClipboard {
  public:
    /// Reads the clipboard once; Qt's clipboard is never busy, so there is no retrying.
    static TClipboardSnapshot Take(TQmClipboard& clipboard) {
        TClipboardSnapshot snapshot;
        if (!clipboard.Open()) {
            return snapshot;
        }
        for (std::size_t i = 0; i < PictureFormats.size(); ++i) {
            snapshot.fOffered[i] = clipboard.HasFormat(PictureFormats[i]);
            if (snapshot.fOffered[i] && !snapshot.fTaken) {
                snapshot.fTaken = PictureFormats[i];
                snapshot.fData = clipboard.Data(PictureFormats[i]);
            }
        }
        clipboard.Close();
        return snapshot;
    }

    bool OffersPicture() const { return fTaken.has_value(); }
    std::optional<TQmClipboardFormat> Taken() const { return fTaken; }

    bool Open() override { return true; }
    void Close() override {}
    bool HasFormat(TQmClipboardFormat format) const override {
        return fOffered[static_cast<std::size_t>(format)];
    }
    std::optional<std::vector<std::uint8_t>> Data(TQmClipboardFormat format) const override {
        return format == fTaken ? fData : std::nullopt;
    }

  private:
    std::array<bool, PictureFormats.size()> fOffered{};
    std::optional<TQmClipboardFormat> fTaken;
    std::optional<std::vector<std::uint8_t>> fData;
};

/// The calling thread reads this clipboard while the object lives.
class TThreadClipboard {
  public:
    explicit TThreadClipboard(TQmClipboard* clipboard) : fPrevious(SetQmClipboard(clipboard)) {}
    ~TThreadClipboard() { SetQmClipboard(fPrevious); }
    TThreadClipboard(const TThreadClipboard&) = delete;
    TThreadClipboard& operator=(const TThreadClipboard&) = delete;

  private:
    TQmClipboard* fPrevious;
};

/// The paste answers true for PNG data its reader gave up on halfway; the rows read so far
/// are no picture to take.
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

/// Pastes the snapshot's picture through the core, on a worker; nothing when it offers no
/// picture that decodes.
std::shared_ptr<TPastedPicture> Paste(TClipboardSnapshot& snapshot, int thumbnailSize) {
    const TThreadClipboard use(&snapshot);
    auto picture = std::make_shared<TQmBitmap>();
    picture->SetParamsEnabled(true);
    TImageProc proc = TImageProc::CreateFromBitmap(picture.get());
    try {
        if (!proc.CanPasteFromClipboard() || !proc.PasteFromClipboard() ||
            !Decoded(*picture, *snapshot.Taken())) {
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
    if (!snapshot->OffersPicture()) {
        emit ChangeHandled();
        return;
    }
    const int generation = fGeneration;
    const int size = fThumbnailSize;
    fPool.start([this, generation, snapshot, size] {
        std::shared_ptr<TPastedPicture> pasted = Paste(*snapshot, size);
        // Queued to this object, which waits for this worker before it goes.
        QMetaObject::invokeMethod(
            this, [this, generation, pasted] { Deliver(generation, pasted); },
            Qt::QueuedConnection);
    });
}

void TClipboardCapture::Deliver(int generation, const std::shared_ptr<TPastedPicture>& pasted) {
    if (generation == fGeneration && pasted && pasted->Digest != fDigest) {
        fDigest = pasted->Digest;
        emit PictureTaken(pasted->Picture, pasted->Thumbnail);
    }
    emit ChangeHandled();
}

}  // namespace quillmere::shell
