#pragma once

#include <QPointer>
#include <QStringList>

#include "platform/clipboard.h"

class QClipboard;
class QMimeData;

namespace quillmere::shell {

/// The system clipboard through Qt, as the core reads it: each picture format is a MIME type.
/// Only used on the window's thread, as Qt's clipboard is.
class TQtClipboard : public TQmClipboard {
  public:
    explicit TQtClipboard(QClipboard* clipboard);

    bool Open() override;
    void Close() override;
    bool HasFormat(TQmClipboardFormat format) const override;
    std::optional<std::vector<std::uint8_t>> Data(TQmClipboardFormat format) const override;

    /// The MIME types that stand for a format, in order of preference.
    static QStringList MimeTypes(TQmClipboardFormat format);

  private:
    QPointer<QClipboard> fClipboard;
    const QMimeData* fOpenData = nullptr;
};

/// Puts the Qt clipboard behind the core's clipboard interface for its lifetime.
class TQtClipboardRegistration {
  public:
    explicit TQtClipboardRegistration(QClipboard* clipboard);
    ~TQtClipboardRegistration();
    TQtClipboardRegistration(const TQtClipboardRegistration&) = delete;
    TQtClipboardRegistration& operator=(const TQtClipboardRegistration&) = delete;

  private:
    TQtClipboard fClipboard;
    TQmClipboard* fPrevious;
};

}  // namespace quillmere::shell
