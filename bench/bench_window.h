#pragma once

// What the window benchmarks share: a started main window over a throw-away settings file, and
// a probe that finds the longest gap between two turns of the event loop.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "platform/data_folder.h"
#include "platform/file_ops.h"
#include "shell/bridge/session.h"
#include "shell/bridge/shell_texts.h"
#include "shell/form_main.h"
#include "shell/widgets/task_dialog.h"

namespace quillmere::bench {

/// The main window as the program starts it, shown, answering every question with its first
/// button.
struct TBenchWindow {
    QTemporaryDir Settings;
    shell::TShellTexts Texts{ProgramDataFolderHolding("de.ini").value_or(ProgramFolder())};
    shell::TSession Session{Settings.filePath("Quillmere.ini").toStdString()};
    shell::TFormMain Form{Texts, Session};

    TBenchWindow() {
        Form.SetDialogRunner([](shell::TTaskDialog&) { return 100; });
        Form.Start();
        Form.show();
    }
};

/// A 1 ms timer: the longest time between two of its ticks is the longest the event loop was
/// kept from turning.
class TEventLoopProbe {
  public:
    TEventLoopProbe() {
        fTimer.setInterval(1);
        QObject::connect(&fTimer, &QTimer::timeout,
                         [this] { fLongestGap = std::max(fLongestGap, fSinceTurn.restart()); });
    }
    void Start() {
        fSinceTurn.start();
        fTimer.start();
    }
    void Stop() { fTimer.stop(); }
    qint64 LongestGapMs() const { return fLongestGap; }

  private:
    QTimer fTimer;
    QElapsedTimer fSinceTurn;
    qint64 fLongestGap = 0;
};

}  // namespace quillmere::bench
