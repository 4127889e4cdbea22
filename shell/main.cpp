// quillmere: the window of the batch image processor.
#include <QApplication>
#include <QClipboard>

#include "platform/data_folder.h"
#include "platform/file_ops.h"
#include "shell/bridge/qt_clipboard.h"
#include "shell/bridge/session.h"
#include "shell/bridge/shell_texts.h"
#include "shell/crash/crash_reporter.h"
#include "shell/form_main.h"
#include "shell/widgets/look.h"

// Sets up the application, its look and the crash reporter, then the texts, the settings and the
// main window; returns 1 when Start fails, else shows the window and runs the event loop until the
// last window closes.
int main(int argc, char** argv) {
    using namespace quillmere;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmere"));
    QApplication::setApplicationVersion(QStringLiteral(QM_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);
    shell::ApplyLook(application);
    InstallCrashReporter(shell::EnsureApplicationDataFolder(), QM_VERSION);

    // Declared before the window, so it is destroyed after it.
    const shell::TQtClipboardRegistration clipboard(QGuiApplication::clipboard());
    // Beside the program when it runs from its build folder, else the installed data folder.
    shell::TShellTexts texts(ProgramDataFolderHolding("de.ini").value_or(ProgramFolder()));
    // The window keeps references to texts and session, and both must outlive it; declaring them
    // first ensures that.
    shell::TSession session;
    shell::TFormMain window(texts, session);
    if (!window.Start()) {
        return 1;
    }
    window.show();
    // Runs only once the window has been shown.
    window.AnnounceCrashReport();
    return QApplication::exec();
}
