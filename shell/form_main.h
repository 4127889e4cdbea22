#pragma once

#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

#include "shell/bridge/clipboard_capture.h"
#include "shell/bridge/output_estimate.h"
#include "shell/bridge/preview_source.h"
#include "shell/bridge/session.h"
#include "shell/bridge/shell_texts.h"
#include "shell/bridge/thumbnail_service.h"
#include "shell/models/image_list_model.h"
#include "shell/presenters/format_switches.h"
#include "shell/presenters/page_flow.h"
#include "shell/presenters/run_presenter.h"
#include "shell/presenters/source_adder.h"
#include "shell/widgets/form_translator.h"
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
class TFormMain : public TFramelessWindow, private TPageFlowHost, private TSourceAdderHost {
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
    TRunController& Run() { return fRunPresenter.Controller(); }
    TPreviewSource& Previews() { return fPreviews; }
    TOutputEstimator& Estimator() { return fEstimator; }
    TThumbnailService& Thumbnails() { return fThumbnails; }
    TClipboardCapture& Clipboard() { return fCapture; }
    TSourceAdder& Adder() { return fAdder; }
    TFormatSwitches& FormatSwitches() { return fFormats; }
    const QStringList& WarningLines() const { return fRunPresenter.WarningLines(); }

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

    // TSourceAdderHost
    bool AskDuplicateGoesOn(const QString& path) override;
    void TellFolderEmpty() override;

    void BuildPages();
    void ConnectPages();
    void ConnectSources();
    void ConnectRun();
    void ShowPage(TPage page, bool previewList, bool dropZone);
    void PlaceOnScreen();
    void ShowLanguageMenu();
    void RefreshCodeTexts();
    void ShowDestination();
    void EstimateCurrentImage();
    void ShowEstimate();
    void ShowResultMenu(const QPoint& position);
    void AddDroppedFiles(const QStringList& paths, int before);
    void MovePreviewRows(const QList<int>& rows, int before);
    void ImportFolder();
    void RestoreSourceSettings();
    void OpenContactMail();
    void ShowResults(const QString& header, const QString& warningsHeader,
                     const QStringList& warnings);
    TQuestionAnswer AskRunQuestion(const TQuestion& question, const TQuestionTexts& texts);
    int RunDialog(TTaskDialog& dialog);
    void Translate(QWidget* root);

    TShellTexts& fTexts;
    TSession& fSession;
    TFormTranslator fTranslator;
    TPageFlow fFlow;
    TThumbnailService fThumbnails;
    TImageListModel fSourceList;
    TImageListModel fResults;
    TRunPresenter fRunPresenter;
    TClipboardCapture fCapture;
    TPreviewSource fPreviews;
    TOutputEstimator fEstimator;
    TSourceAdder fAdder;
    TFormatSwitches fFormats;
    /// The extensions of the formats the program reads.
    QStringList fReadable;
    std::function<int(TTaskDialog&)> fDialogRunner;
    std::function<void(const QUrl&)> fOpenUrl;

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
