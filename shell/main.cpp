// quillmere: the window of the batch image processor.
#include <QApplication>
#include <QClipboard>

#include "platform/file_ops.h"
#include "shell/bridge/qt_clipboard.h"
#include "shell/bridge/session.h"
#include "shell/bridge/shell_texts.h"
#include "shell/form_main.h"
#include "shell/widgets/look.h"

int main(int argc, char** argv) {
    using namespace quillmere;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quillmere"));
    QApplication::setApplicationVersion(QStringLiteral(QM_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);
    shell::ApplyLook(application);

    const shell::TQtClipboardRegistration clipboard(QGuiApplication::clipboard());
    shell::TShellTexts texts(ProgramFolder());
    shell::TSession session;
    shell::TFormMain window(texts, session);
    if (!window.Start()) {
        return 1;
    }
    window.show();
    return QApplication::exec();
}
