#pragma once

#include <QMetaObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "engine/batch_runner.h"
#include "shell/bridge/form_translator.h"
#include "shell/bridge/run_controller.h"
#include "shell/bridge/session.h"
#include "shell/bridge/shell_texts.h"
#include "shell/bridge/thumbnail_service.h"
#include "shell/models/image_list_model.h"
#include "shell/presenters/page_flow.h"
#include "shell/widgets/frameless_window.h"

class QStackedWidget;
class QToolButton;

namespace quillmere::shell {

class TActionPage;
class TClipboardPage;
class TDestinationPage;
class TFolderPage;
class TMainMenuPage;
class TManualPage;
class TPreviewPanel;
class TProcessingPage;
class TResultsPage;
class TTaskDialog;

/// The main window: the frame, the pages and the preview list, the language, and the run.
class TFormMain : public TFramelessWindow, private TPageFlowHost {
    Q_OBJECT
  public:
    /// `texts` reads the language files of the program's folder; `session` the settings and the
    /// job. Both must outlive the window.
    TFormMain(TShellTexts& texts, TSession& session, QWidget* parent = nullptr);
    ~TFormMain() override;

    /// The start-up: the application-data folder, the language, the window's bounds and the
    /// stored settings. False when no language file exists: the user has been told, and the
    /// program ends.
    bool Start();
    /// Switches the language; false when neither its file nor the German one exists (the user
    /// has been told and the program is ending).
    bool SwitchLanguage(const std::string& code);
    /// Tells the user where the report of the last crash is, once per report.
    void AnnounceCrashReport();

    TPageFlow& Flow() { return fFlow; }
    TSession& Session() { return fSession; }
    TImageListModel& SourceList() { return fSourceList; }
    TImageListModel& Results() { return fResults; }
    TRunController& Run() { return fRun; }
    const QStringList& WarningLines() const { return fWarningLines; }

    /// How a question dialog is shown; by default modally. Tests answer through it.
    void SetDialogRunner(std::function<int(TTaskDialog&)> runner);
    /// How files, folders and mail links are opened; by default through the desktop.
    void SetUrlOpener(std::function<void(const QUrl&)> opener);
    /// The version shown in the version label: major.minor.release.build.
    static QString VersionText(const QString& message, int major, int minor, int release,
                               int build);

  signals:
    /// The run's results page has been filled.
    void RunShown();
    /// The clipboard changed while the window is in the clipboard chain: a picture may be
    /// waiting to be taken.
    void ClipboardPictureOffered();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    // TPageFlowHost
    int ItemCount() const override;
    int AskListEmpty() override;
    void ResetJob() override;
    void JoinClipboardChain() override;
    void LeaveClipboardChain() override;
    void ForgetClipboardDigest() override;
    void ClearClipboardScratch() override;
    void PumpEventsOnce() override;
    void ShowStoredFolder(TPage sourcePage) override;
    void StoreSourceSettings(TPage sourcePage) override;
    bool ImportRunning() const override;
    void RequestImportStop() override;
    void RefreshExpandedPreview() override;
    void StoreActionSettings() override;
    void PrepareDestination(bool clipboardSource) override;
    TStartOutcome ValidateJob() override;
    void StartRun() override;
    void RequestRunCancel() override;
    void OpenHelp() override;

    void BuildPages();
    void ConnectPages();
    void ConnectRun();
    void ShowPage(TPage page, bool previewList, bool dropZone);
    void PlaceOnScreen();
    void ShowLanguageMenu();
    void RefreshCodeTexts();
    void RefreshActionList();
    void RefreshDestinationSummary();
    void AddFiles();
    void ShowResultMenu(const QPoint& position);
    void OpenContactMail();
    void AddWarning(const QString& line, bool atTop);
    void FinishRun();
    TQuestionAnswer Ask(const TQuestion& question);
    int RunDialog(TTaskDialog& dialog);
    void Translate(QWidget* root);

    TShellTexts& fTexts;
    TSession& fSession;
    TFormTranslator fTranslator;
    TPageFlow fFlow;
    TRunController fRun;
    TImageListModel fSourceList;
    TImageListModel fResults;
    TThumbnailService fThumbnails;
    QStringList fWarningLines;
    std::function<int(TTaskDialog&)> fDialogRunner;
    std::function<void(const QUrl&)> fOpenUrl;
    QMetaObject::Connection fClipboardConnection;
    bool fCloseAfterRun = false;

    QStackedWidget* fStack = nullptr;
    QToolButton* fLanguage = nullptr;
    TMainMenuPage* fMainMenu = nullptr;
    TManualPage* fManual = nullptr;
    TFolderPage* fFolder = nullptr;
    TClipboardPage* fClipboard = nullptr;
    TPreviewPanel* fPreview = nullptr;
    TActionPage* fActions = nullptr;
    TDestinationPage* fDestination = nullptr;
    TProcessingPage* fProcessing = nullptr;
    TResultsPage* fResultsPage = nullptr;
};

}  // namespace quillmere::shell
