#include "platform/clipboard.h"

#include <chrono>
#include <thread>
#include <utility>

namespace quillmere {

namespace {

constexpr int OpenAttempts = 10;
constexpr std::chrono::milliseconds OpenPause{20};

// One per thread: the window reads the system clipboard on its own thread and decodes the
// picture on a worker from a copy of its bytes, which the worker sets as its clipboard.
TQmClipboard*& CurrentClipboard() {
    thread_local TQmClipboard* clipboard = nullptr;
    return clipboard;
}

}  // namespace

TQmClipboard* QmClipboard() {
    return CurrentClipboard();
}

TQmClipboard* SetQmClipboard(TQmClipboard* clipboard) {
    return std::exchange(CurrentClipboard(), clipboard);
}

TQmClipboardSession::TQmClipboardSession(TQmClipboard* clipboard) : fClipboard(clipboard) {
    for (int attempt = 0; fClipboard != nullptr && attempt < OpenAttempts; ++attempt) {
        if (fClipboard->Open()) {
            fOpen = true;
            return;
        }
        std::this_thread::sleep_for(OpenPause);
    }
}

TQmClipboardSession::~TQmClipboardSession() {
    if (fOpen) {
        fClipboard->Close();
    }
}

}  // namespace quillmere
