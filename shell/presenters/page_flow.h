#pragma once

#include <QObject>

namespace quillmere::shell {

/// The pages of the window; exactly one is shown at a time.
enum class TPage { Main, Manual, Folder, Clipboard, Actions, Destination, Processing, Results };

/// What the page flow asks of the window and the engine. The window implements it; tests use a
/// recording fake.
class TPageFlowHost {
  public:
    virtual ~TPageFlowHost() = default;

    virtual int ItemCount() const = 0;
    /// The OK/cancel question for an empty list; answers the button number.
    virtual int AskListEmpty() = 0;
    /// Empties the item list, the results and the warnings, switches every action off and
    /// resets the values a job does not keep.
    virtual void ResetJob() = 0;

    virtual void JoinClipboardChain() = 0;
    virtual void LeaveClipboardChain() = 0;
    /// The clipboard tile takes the picture already on the clipboard, so the last digest goes.
    virtual void ForgetClipboardDigest() = 0;
    virtual void ClearClipboardScratch() = 0;
    virtual void PumpEventsOnce() = 0;

    virtual void ShowStoredFolder(TPage sourcePage) = 0;
    virtual void StoreSourceSettings(TPage sourcePage) = 0;
    virtual bool ImportRunning() const = 0;
    virtual void RequestImportStop() = 0;

    virtual void RefreshExpandedPreview() = 0;
    virtual void StoreActionSettings() = 0;
    /// Clipboard jobs need new names: new mode with the new-name group on, keep mode disabled.
    virtual void PrepareDestination(bool clipboardSource) = 0;

    /// The start checks; see TStartOutcome.
    enum class TStartOutcome { Start, Stay, Abandon };
    virtual TStartOutcome ValidateJob() = 0;
    /// Starts the run; the host calls RunFinished when it ends.
    virtual void StartRun() = 0;
    virtual void RequestRunCancel() = 0;

    virtual void OpenHelp() = 0;
};

/// The wizard's page flow: which page is shown, the source of the job, and what each transition
/// resets. It holds no widget, so the transitions are tested without a screen.
class TPageFlow : public QObject {
    Q_OBJECT
  public:
    explicit TPageFlow(TPageFlowHost& host, QObject* parent = nullptr);

    TPage Page() const { return fPage; }
    /// 1 manual, 2 folder, 3 clipboard, 0 while no source is chosen.
    int CurrentSourceType() const { return fSourceType; }
    /// Index of the image in the action previews, -1 when none.
    int CurrentPreviewImage() const { return fPreviewImage; }
    /// The index the last used preview showed (the arrows of a preview).
    void SetCurrentPreviewImage(int index) { fPreviewImage = index; }
    bool ClipboardActive() const { return fClipboardActive; }

    void ChooseManual();
    void ChooseFolder();
    void ChooseClipboard();
    void ChooseHelp();

    void SourceNext();
    void SourceCancel();

    void ActionsBack();
    void ActionsCancel();
    void ActionsNext();

    void DestinationBack();
    void DestinationCancel();
    void StartConversion();

    void ProcessingCancel();
    /// The host's run ended.
    void RunFinished();

    void ResultsToMainMenu();
    /// The window closes: leave the clipboard chain.
    void WindowClosing();

  signals:
    /// A page was shown. The preview list shows with the three source pages; `dropZone` tells
    /// whether it invites dropping (the manual page) or shows its plain background.
    void PageShown(quillmere::shell::TPage page, bool previewList, bool dropZone);

  private:
    void Show(TPage page);
    void ShowSourcePage();
    void Reset();
    void ToMainMenu();
    void JoinClipboard();
    void LeaveClipboard();

    TPageFlowHost& fHost;
    TPage fPage = TPage::Main;
    int fSourceType = 0;
    int fPreviewImage = -1;
    bool fClipboardActive = false;
};

/// The page's name as the crash report and the tests give it.
const char* PageName(TPage page);

}  // namespace quillmere::shell
