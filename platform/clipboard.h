#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quillmere {

/// The picture formats the program takes from the clipboard, in order of preference.
enum class TQmClipboardFormat {
    /// The registered "QUILLMERE RAW FORMAT": a raw image block.
    QuillmereRaw,
    /// A registered format named "PNG" (names compared ignoring case).
    Png,
    /// A device-independent bitmap: information header, palette, pixel rows.
    Dib,
    /// An enhanced metafile.
    EnhMetafile
};

/// The system clipboard as the core sees it. The GUI supplies the real one; tests a fake.
class TQmClipboard {
  public:
    virtual ~TQmClipboard() = default;
    /// One attempt to open the clipboard for reading; false when another program holds it.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    /// Whether the open clipboard offers the format.
    virtual bool HasFormat(TQmClipboardFormat format) const = 0;
    /// The bytes of one format of the open clipboard; nothing when its data handle is empty.
    virtual std::optional<std::vector<std::uint8_t>> Data(TQmClipboardFormat format) const = 0;
};

/// The clipboard the calling thread reads; none until the GUI sets one.
TQmClipboard* QmClipboard();
/// Sets the calling thread's clipboard (not owned; may be null); answers the one set before.
TQmClipboard* SetQmClipboard(TQmClipboard* clipboard);

/// Holds the clipboard open for its lifetime. Opening takes up to 10 attempts with 20 ms
/// pauses between them, because other programs hold the clipboard briefly while they write it.
class TQmClipboardSession {
  public:
    explicit TQmClipboardSession(TQmClipboard* clipboard);
    ~TQmClipboardSession();
    TQmClipboardSession(const TQmClipboardSession&) = delete;
    TQmClipboardSession& operator=(const TQmClipboardSession&) = delete;

    bool IsOpen() const { return fOpen; }
    TQmClipboard& Clipboard() const { return *fClipboard; }

  private:
    TQmClipboard* fClipboard;
    bool fOpen = false;
};

}  // namespace quillmere
