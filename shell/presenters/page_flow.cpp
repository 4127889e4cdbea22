/*
 * Decides which wizard page is shown and in which order: main menu, one of three source pages,
 * actions, destination, processing, results. TPageFlow remembers the current page, the chosen
 * source and whether it has joined the clipboard chain. Each step method first checks that its
 * page is the current one and otherwise does nothing, and all real work is asked of the host. Show
 * is the only place that changes the page, and it tells the window through PageShown.
 */
#include "shell/presenters/page_flow.h"

namespace quillmere::shell {

namespace {

constexpr int ButtonCancel = 101;
constexpr int SourceManual = 1;
constexpr int SourceFolder = 2;
constexpr int SourceClipboard = 3;

bool IsSourcePage(TPage page) {
    return page == TPage::Manual || page == TPage::Folder || page == TPage::Clipboard;
}

}  // namespace

const char* PageName(TPage page) {
    switch (page) {
        case TPage::Main:
            return "main menu";
        case TPage::Manual:
            return "manual selection";
        case TPage::Folder:
            return "folder import";
        case TPage::Clipboard:
            return "clipboard monitoring";
        case TPage::Actions:
            return "actions";
        case TPage::Destination:
            return "destination";
        case TPage::Processing:
            return "processing";
        case TPage::Results:
            return "results";
    }
    // Reached only for a value outside the listed pages.
    return "unknown";
}

TPageFlow::TPageFlow(TPageFlowHost& host, QObject* parent) : QObject(parent), fHost(host) {}

void TPageFlow::Show(TPage page) {
    fPage = page;
    const bool preview = IsSourcePage(page);
    // The preview panel goes with the three source pages, and its drop zone only with manual
    // selection.
    emit PageShown(page, preview, preview && page == TPage::Manual);
}

// Returns to the page of the remembered source. After Reset, with no source chosen, that is the
// main menu.
void TPageFlow::ShowSourcePage() {
    switch (fSourceType) {
        case SourceManual:
            Show(TPage::Manual);
            break;
        case SourceFolder:
            Show(TPage::Folder);
            break;
        case SourceClipboard:
            Show(TPage::Clipboard);
            break;
        default:
            Show(TPage::Main);
            break;
    }
}

// A source of 0 means none chosen, and -1 means no previewed image.
void TPageFlow::Reset() {
    fHost.ResetJob();
    fSourceType = 0;
    fPreviewImage = -1;
}

void TPageFlow::ToMainMenu() {
    Reset();
    Show(TPage::Main);
}

void TPageFlow::JoinClipboard() {
    // The flag keeps the host's join and leave calls paired: a second join, or a leave while not
    // joined, does nothing.
    if (!fClipboardActive) {
        fHost.JoinClipboardChain();
        fClipboardActive = true;
    }
}

void TPageFlow::LeaveClipboard() {
    if (fClipboardActive) {
        fHost.LeaveClipboardChain();
        fClipboardActive = false;
    }
}

void TPageFlow::ChooseManual() {
    fSourceType = SourceManual;
    Show(TPage::Manual);
    fHost.ShowStoredFolder(TPage::Manual);
}

void TPageFlow::ChooseFolder() {
    fSourceType = SourceFolder;
    Show(TPage::Folder);
    fHost.ShowStoredFolder(TPage::Folder);
}

// The page is shown, and the host's clipboard digest and scratch are cleared, before the chain is
// joined.
void TPageFlow::ChooseClipboard() {
    fSourceType = SourceClipboard;
    Show(TPage::Clipboard);
    fHost.ForgetClipboardDigest();
    fHost.ClearClipboardScratch();
    fHost.PumpEventsOnce();
    JoinClipboard();
}

void TPageFlow::ChooseHelp() {
    fHost.OpenHelp();
}

void TPageFlow::SourceNext() {
    if (!IsSourcePage(fPage)) {
        return;
    }
    if (fHost.ItemCount() == 0) {
        // On an empty list the host asks the user. Only ButtonCancel leaves the page; any other
        // answer stays on it.
        if (fHost.AskListEmpty() == ButtonCancel) {
            SourceCancel();
        }
        return;
    }
    // The clipboard page leaves the chain instead of storing settings; ActionsBack joins it again.
    if (fPage == TPage::Clipboard) {
        LeaveClipboard();
    } else {
        fHost.StoreSourceSettings(fPage);
    }
    Show(TPage::Actions);
    // The expanded preview starts at the first image.
    fPreviewImage = 0;
    fHost.RefreshExpandedPreview();
}

void TPageFlow::SourceCancel() {
    if (!IsSourcePage(fPage)) {
        return;
    }
    // While a folder import runs, cancel only asks it to stop and the page stays. A later cancel,
    // once the import has ended, goes to the main menu.
    if (fPage == TPage::Folder && fHost.ImportRunning()) {
        fHost.RequestImportStop();
        return;
    }
    if (fPage == TPage::Clipboard) {
        // Leaving the clipboard page also clears the scratch.
        LeaveClipboard();
        fHost.ClearClipboardScratch();
    }
    ToMainMenu();
}

void TPageFlow::ActionsBack() {
    if (fPage != TPage::Actions) {
        return;
    }
    ShowSourcePage();
    // SourceNext left the chain, so coming back to the clipboard page joins it again.
    if (fSourceType == SourceClipboard) {
        JoinClipboard();
    }
}

void TPageFlow::ActionsCancel() {
    if (fPage == TPage::Actions) {
        ToMainMenu();
    }
}

void TPageFlow::ActionsNext() {
    if (fPage != TPage::Actions) {
        return;
    }
    fHost.StoreActionSettings();
    Show(TPage::Destination);
    // The host is told whether the images came from the clipboard.
    fHost.PrepareDestination(fSourceType == SourceClipboard);
}

void TPageFlow::DestinationBack() {
    if (fPage == TPage::Destination) {
        Show(TPage::Actions);
    }
}

void TPageFlow::DestinationCancel() {
    if (fPage == TPage::Destination) {
        ToMainMenu();
    }
}

void TPageFlow::StartConversion() {
    if (fPage != TPage::Destination) {
        return;
    }
    // Stay keeps the destination page, and Abandon resets the job and shows the main menu. Start
    // shows the processing page and then starts the run.
    switch (fHost.ValidateJob()) {
        case TPageFlowHost::TStartOutcome::Stay:
            return;
        case TPageFlowHost::TStartOutcome::Abandon:
            ToMainMenu();
            return;
        case TPageFlowHost::TStartOutcome::Start:
            break;
    }
    Show(TPage::Processing);
    fHost.StartRun();
}

void TPageFlow::ProcessingCancel() {
    if (fPage == TPage::Processing) {
        // This only requests the cancel; the page changes when RunFinished arrives.
        fHost.RequestRunCancel();
    }
}

void TPageFlow::RunFinished() {
    if (fPage == TPage::Processing) {
        Show(TPage::Results);
    }
}

void TPageFlow::ResultsToMainMenu() {
    if (fPage == TPage::Results) {
        ToMainMenu();
    }
}

void TPageFlow::WindowClosing() {
    // Does nothing if the chain was not joined.
    LeaveClipboard();
}

}  // namespace quillmere::shell
