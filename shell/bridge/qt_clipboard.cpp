/*
 * Adapts a QClipboard to the core's clipboard interface. Each core format maps to one or more MIME
 * types. Open captures the clipboard's current QMimeData, HasFormat and Data query that pointer,
 * and Close forgets it. A registration object installs one adapter through SetQmClipboard and puts
 * back the previous one when destroyed.
 */
#include "shell/bridge/qt_clipboard.h"

#include <QClipboard>
#include <QMimeData>

namespace quillmere::shell {

namespace {

/// The 14-byte file header that a BMP file puts before the device-independent bitmap.
constexpr qsizetype BitmapFileHeaderSize = 14;

}  // namespace

TQtClipboard::TQtClipboard(QClipboard* clipboard) : fClipboard(clipboard) {}

QStringList TQtClipboard::MimeTypes(TQmClipboardFormat format) {
    switch (format) {
        case TQmClipboardFormat::QuillmereRaw:
            return {QStringLiteral("application/x-quillmere-raw-image")};
        case TQmClipboardFormat::Png:
            return {QStringLiteral("image/png")};
        case TQmClipboardFormat::Dib:
            return {QStringLiteral("image/bmp")};
        case TQmClipboardFormat::EnhMetafile:
            // HasFormat and Data try these types in this order.
            return {QStringLiteral("image/emf"), QStringLiteral("image/x-emf")};
    }
    // A format not listed gives no types, so nothing matches it.
    return {};
}

bool TQtClipboard::Open() {
    // QPointer turns null once the QClipboard is deleted, and Open then fails.
    fOpenData = fClipboard ? fClipboard->mimeData() : nullptr;
    return fOpenData != nullptr;
}

void TQtClipboard::Close() {
    fOpenData = nullptr;
}

bool TQtClipboard::HasFormat(TQmClipboardFormat format) const {
    if (!fOpenData) {
        return false;
    }
    for (const QString& type : MimeTypes(format)) {
        if (fOpenData->hasFormat(type)) {
            return true;
        }
    }
    return false;
}

std::optional<std::vector<std::uint8_t>> TQtClipboard::Data(TQmClipboardFormat format) const {
    if (!fOpenData) {
        return std::nullopt;
    }
    // The first type present is used even when its data turns out unusable; later types are not
    // tried.
    for (const QString& type : MimeTypes(format)) {
        if (!fOpenData->hasFormat(type)) {
            continue;
        }
        QByteArray bytes = fOpenData->data(type);
        if (format == TQmClipboardFormat::Dib) {
            // image/bmp holds a whole BMP file and the core wants the bitmap after its file
            // header. A file of 14 bytes or fewer leaves nothing behind the header.
            if (bytes.size() <= BitmapFileHeaderSize) {
                return std::nullopt;
            }
            bytes.remove(0, BitmapFileHeaderSize);
        }
        // Empty data is reported as no data, not as an empty vector.
        if (bytes.isEmpty()) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    return std::nullopt;
}

// fClipboard is declared before fPrevious, so the adapter exists before its address is registered.
TQtClipboardRegistration::TQtClipboardRegistration(QClipboard* clipboard)
    : fClipboard(clipboard), fPrevious(SetQmClipboard(&fClipboard)) {}

// Nested registrations unwind correctly only when destroyed in reverse order.
TQtClipboardRegistration::~TQtClipboardRegistration() {
    SetQmClipboard(fPrevious);
}

}  // namespace quillmere::shell
