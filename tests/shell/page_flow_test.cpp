// The wizard's transitions and what each one resets, against a host that records its calls.
#include <QSignalSpy>
#include <QTest>

#include "shell/presenters/page_flow.h"

using quillmere::shell::TPage;
using quillmere::shell::TPageFlow;
using quillmere::shell::TPageFlowHost;

namespace {

// Each host call the flow makes is appended to Calls as a name, so tests can compare whole
// sequences; the values the flow queries (Items, ListEmptyAnswer, Importing, Outcome) are set by
// the test before the triggering flow call.
class TFakeHost : public TPageFlowHost {
  public:
    int Items = 0;
    // 101 is the answer the cancel test uses, so by default a flow that asks about an empty list
    // falls back to the main menu.
    int ListEmptyAnswer = 101;
    bool Importing = false;
    // ValidateJob hands this back; Start is the outcome under which StartConversion goes on to
    // StartRun.
    TStartOutcome Outcome = TStartOutcome::Start;
    // Calls that take a page get ":" and the page's enum value appended, e.g. "StoreSource:" plus
    // int(TPage::Manual).
    QStringList Calls;

    int ItemCount() const override { return Items; }
    // The comma operator records the question first and then yields the preset answer.
    int AskListEmpty() override { return Record("AskListEmpty"), ListEmptyAnswer; }
    void ResetJob() override { Record("ResetJob"); }
    void JoinClipboardChain() override { Record("Join"); }
    void LeaveClipboardChain() override { Record("Leave"); }
    void ForgetClipboardDigest() override { Record("ForgetDigest"); }
    void ClearClipboardScratch() override { Record("ClearScratch"); }
    // Not recorded, so call lists stay the same however often the flow pumps events.
    void PumpEventsOnce() override {}
    void ShowStoredFolder(TPage page) override { Record("ShowFolder", page); }
    void StoreSourceSettings(TPage page) override { Record("StoreSource", page); }
    bool ImportRunning() const override { return Importing; }
    void RequestImportStop() override { Record("StopImport"); }
    void RefreshExpandedPreview() override { Record("RefreshPreview"); }
    void StoreActionSettings() override { Record("StoreActions"); }
    void PrepareDestination(bool clipboard) override {
        Record(clipboard ? "PrepareClipboardDestination" : "PrepareDestination");
    }
    // Records the check, then returns the outcome the test chose.
    TStartOutcome ValidateJob() override { return Record("Validate"), Outcome; }
    void StartRun() override { Record("StartRun"); }
    void RequestRunCancel() override { Record("CancelRun"); }
    void OpenHelp() override { Record("Help"); }

  private:
    void Record(const char* call) { Calls << QLatin1String(call); }
    // The page is cast to int because QString::arg has no overload for the enum.
    void Record(const char* call, TPage page) {
        Calls << QStringLiteral("%1:%2").arg(QLatin1String(call)).arg(static_cast<int>(page));
    }
};

/// Walks a manual-selection job with one item to the destination page.
void GoToTheDestination(TPageFlow& flow, TFakeHost& host) {
    // Items is set after choosing the tile but before SourceNext, because SourceNext reads
    // ItemCount to decide between the empty-list question and the actions page.
    flow.ChooseManual();
    host.Items = 1;
    flow.SourceNext();
    // The flow now stands on the destination page, ready for StartConversion.
    flow.ActionsNext();
}

}  // namespace

// Each test builds its own host and flow, so no recorded call or page carries over between tests.
class TPageFlowTest : public QObject {
    Q_OBJECT
  private slots:
    // Only the manual tile sets the drop-zone argument of PageShown; all three set argument 1 and
    // emit the signal exactly once.
    void SourceTilesShowTheirPageWithThePreviewList() {
        struct TCase {
            void (TPageFlow::*Tile)();
            TPage Page;
            // The number CurrentSourceType reports for the tile; 0 is what it returns after a
            // reset, as the results test checks.
            int SourceType;
            bool DropZone;
        };
        for (const TCase& c : {TCase{&TPageFlow::ChooseManual, TPage::Manual, 1, true},
                               TCase{&TPageFlow::ChooseFolder, TPage::Folder, 2, false},
                               TCase{&TPageFlow::ChooseClipboard, TPage::Clipboard, 3, false}}) {
            TFakeHost host;
            TPageFlow flow(host);
            QSignalSpy shown(&flow, &TPageFlow::PageShown);
            (flow.*c.Tile)();
            QCOMPARE(flow.Page(), c.Page);
            QCOMPARE(flow.CurrentSourceType(), c.SourceType);
            QCOMPARE(shown.count(), 1);
            QCOMPARE(shown[0][1].toBool(), true);
            QCOMPARE(shown[0][2].toBool(), c.DropZone);
        }
    }

    // The exact list proves order and count: digest forgotten and scratch cleared before the one
    // Join.
    void ClipboardTileForgetsTheDigestAndJoinsTheChainOnce() {
        TFakeHost host;
        TPageFlow flow(host);
        flow.ChooseClipboard();
        QCOMPARE(host.Calls, (QStringList{"ForgetDigest", "ClearScratch", "Join"}));
        QVERIFY(flow.ClipboardActive());
    }

    void EmptyListAnsweredCancelGoesToTheMainMenuWithAResetJob() {
        TFakeHost host;
        TPageFlow flow(host);
        flow.ChooseManual();
        // Set explicitly although it is the default, so the case does not depend on the fake's
        // initial value.
        host.ListEmptyAnswer = 101;
        flow.SourceNext();
        QCOMPARE(flow.Page(), TPage::Main);
        QVERIFY(host.Calls.contains("ResetJob"));
        // -1 means no preview image is current; entering the actions page sets it to 0.
        QCOMPARE(flow.CurrentPreviewImage(), -1);
    }

    void EmptyListAnsweredOtherwiseStaysOnThePage() {
        // Any answer other than 101, here 100 and 0, keeps the source page and leaves the job
        // alone.
        for (const int answer : {100, 0}) {
            TFakeHost host;
            TPageFlow flow(host);
            flow.ChooseFolder();
            host.ListEmptyAnswer = answer;
            flow.SourceNext();
            QCOMPARE(flow.Page(), TPage::Folder);
            QVERIFY(!host.Calls.contains("ResetJob"));
        }
    }

    void NextWithItemsStoresTheSourceAndShowsTheActionsAtImageZero() {
        TFakeHost host;
        TPageFlow flow(host);
        flow.ChooseManual();
        host.Items = 2;
        flow.SourceNext();
        QCOMPARE(flow.Page(), TPage::Actions);
        QCOMPARE(flow.CurrentPreviewImage(), 0);
        // The stored source names the page it came from.
        QVERIFY(host.Calls.contains(QStringLiteral("StoreSource:%1").arg(int(TPage::Manual))));
        // The preview refresh comes after all other calls of the step.
        QCOMPARE(host.Calls.last(), QStringLiteral("RefreshPreview"));
    }

    void BackFromTheActionsResumesWatchingTheClipboardWithTheItemsKept() {
        TFakeHost host;
        TPageFlow flow(host);
        flow.ChooseClipboard();
        host.Items = 3;
        flow.SourceNext();
        // Leaving the clipboard page for the actions stops watching and leaves the chain exactly
        // once.
        QVERIFY(!flow.ClipboardActive());
        QCOMPARE(host.Calls.count("Leave"), 1);
        // Cleared so that only the calls of the back step are compared.
        host.Calls.clear();
        flow.ActionsBack();
        QCOMPARE(flow.Page(), TPage::Clipboard);
        QVERIFY(flow.ClipboardActive());
        // "Zurück" keeps the digest: the last picture taken is not taken twice.
        QCOMPARE(host.Calls, QStringList{"Join"});
    }

    void CancelOnTheClipboardPageLeavesTheChain() {
        TFakeHost host;
        TPageFlow flow(host);
        flow.ChooseClipboard();
        // Cancel on the clipboard page both returns to the main menu and leaves the chain.
        flow.SourceCancel();
        QCOMPARE(flow.Page(), TPage::Main);
        QVERIFY(!flow.ClipboardActive());
        QVERIFY(host.Calls.contains("Leave"));
    }

    void CancelDuringAFolderImportOnlyStopsTheImport() {
        TFakeHost host;
        TPageFlow flow(host);
        flow.ChooseFolder();
        // Set after the tile so the import counts as running when cancel arrives; cancel then only
        // asks it to stop and stays on the folder page.
        host.Importing = true;
        flow.SourceCancel();
        QCOMPARE(flow.Page(), TPage::Folder);
        QVERIFY(host.Calls.contains("StopImport"));
        QVERIFY(!host.Calls.contains("ResetJob"));
    }

    void ActionsNextPreparesTheDestinationOfItsSource() {
        for (const bool clipboard : {false, true}) {
            TFakeHost host;
            TPageFlow flow(host);
            // The same walk is made once from the manual tile and once from the clipboard tile.
            clipboard ? flow.ChooseClipboard() : flow.ChooseManual();
            host.Items = 1;
            flow.SourceNext();
            flow.ActionsNext();
            QCOMPARE(flow.Page(), TPage::Destination);
            // StoreActions need only occur; the preparation must be the final call.
            QVERIFY(host.Calls.indexOf("StoreActions") >= 0);
            QCOMPARE(host.Calls.last(), clipboard ? QStringLiteral("PrepareClipboardDestination")
                                                  : QStringLiteral("PrepareDestination"));
            // Back from the destination returns to the actions page for both sources.
            flow.DestinationBack();
            QCOMPARE(flow.Page(), TPage::Actions);
        }
    }

    void StartChecksDecideThePage() {
        struct TCase {
            TPageFlowHost::TStartOutcome Outcome;
            TPage Page;
            bool Started;
        };
        // Start proceeds to processing; Stay keeps the destination page; Abandon goes to the main
        // menu; only Start calls StartRun.
        for (const TCase& c : {TCase{TPageFlowHost::TStartOutcome::Start, TPage::Processing, true},
                               TCase{TPageFlowHost::TStartOutcome::Stay, TPage::Destination, false},
                               TCase{TPageFlowHost::TStartOutcome::Abandon, TPage::Main, false}}) {
            TFakeHost host;
            TPageFlow flow(host);
            GoToTheDestination(flow, host);
            host.Outcome = c.Outcome;
            flow.StartConversion();
            QCOMPARE(flow.Page(), c.Page);
            QCOMPARE(host.Calls.contains("StartRun"), c.Started);
        }
    }

    void ARunEndsOnTheResultsAndTheMainMenuButtonResetsEverything() {
        TFakeHost host;
        TPageFlow flow(host);
        GoToTheDestination(flow, host);
        flow.StartConversion();
        // Cancel during processing only requests a cancel; the page changes when RunFinished
        // arrives.
        flow.ProcessingCancel();
        QVERIFY(host.Calls.contains("CancelRun"));
        flow.RunFinished();
        QCOMPARE(flow.Page(), TPage::Results);
        host.Calls.clear();
        flow.ResultsToMainMenu();
        QCOMPARE(flow.Page(), TPage::Main);
        // From a manual source, going back to the main menu makes exactly one host call, the job
        // reset.
        QCOMPARE(host.Calls, QStringList{"ResetJob"});
        QCOMPARE(flow.CurrentPreviewImage(), -1);
        QCOMPARE(flow.CurrentSourceType(), 0);
    }

    // A fresh flow stands on the main page, so each trigger below belongs to another page and must
    // change nothing and call nothing.
    void TriggersOfOtherPagesAreIgnored() {
        TFakeHost host;
        TPageFlow flow(host);
        flow.SourceNext();
        flow.ActionsNext();
        flow.StartConversion();
        flow.RunFinished();
        flow.ResultsToMainMenu();
        QCOMPARE(flow.Page(), TPage::Main);
        QVERIFY(host.Calls.isEmpty());
    }
};

// These tests build no widgets, so they run without a GUI application.
QTEST_GUILESS_MAIN(TPageFlowTest)
#include "page_flow_test.moc"
