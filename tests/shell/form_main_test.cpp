// The main window on the offscreen platform: start-up, the language files and their switch,
// and runs driven from the window's buttons with real files.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include <optional>

#include "platform/ini_file.h"
#include "shell/bridge/session.h"
#include "shell/bridge/shell_texts.h"
#include "shell/form_main.h"
#include "shell/widgets/task_dialog.h"
#include "window_fixture.h"

using namespace quillmere::shell;
using namespace quillmere::shell::testing;

namespace {

// The corpus folder comes from the build's QM_SHARED_DIR; the tests that run real files check it
// with HasCorpus and skip when it is absent, rather than fail.
const QString CorpusDir = QStringLiteral(QM_SHARED_DIR "/corpus");

// The destination's format index that SendTo is given so that the run writes PNG files, which is
// why the results below are expected as rgb24.png and pal8.png.
constexpr int FormatPNG = 5;

// Reads the accessible Name, the text a screen reader announces, rather than the widget's caption;
// a widget with no accessible interface answers an empty string, so it fails the check instead of
// crashing it.
QString TextOf(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

bool HasCorpus() {
    return QDir(CorpusDir).exists();
}

}  // namespace

// Each slot builds its own TFixture and TWindow, so no window, settings or language file is shared
// between slots.
class TFormMainTest : public QObject {
    Q_OBJECT
  private slots:
    void StartsCentredOnTheMainMenu() {
        TFixture fixture;
        TWindow window(fixture);
        QVERIFY(window.Form.Start());
        window.Form.show();
        // Start gives the window a fixed size of 960 by 720, checked after show so the size is the
        // one the window really has.
        QCOMPARE(window.Form.size(), QSize(960, 720));
        QCOMPARE(window.Form.Flow().Page(), TPage::Main);
        QVERIFY(window.Find<QWidget>("RzPanelMain")->isVisible());
        QVERIFY(!window.Find<QWidget>("RzPanelPreview")->isVisible());
        const QRect area = window.Form.WorkArea();
        // Centres are compared rather than corners, so the check holds for any work area the
        // offscreen platform reports.
        QCOMPARE(window.Form.geometry().center(), area.center());
    }

    // Buttons are found by their type, so a button added later is checked too; the four other
    // controls have no common type and are named one by one, and QVERIFY2 reports the failing
    // object name.
    void EveryControlHasAnAccessibleName() {
        TFixture fixture;
        TWindow window(fixture);
        QVERIFY(window.Form.Start());
        for (QAbstractButton* button : window.Form.findChildren<QAbstractButton*>()) {
            QVERIFY2(!TextOf(button).isEmpty(), qPrintable(button->objectName()));
        }
        for (const char* name : {"MViewPreview", "FolderMViewResultImages", "RzMemoResultWarnings",
                                 "RzProgressBarProcessing"}) {
            QVERIFY2(!TextOf(window.Find<QWidget>(name)).isEmpty(), name);
        }
    }

    void ChoosingEnglishStoresItAndTranslatesKeepingSelections() {
        TFixture fixture;
        TWindow window(fixture);
        window.Session.StoreLanguage("de");
        QVERIFY(window.Form.Start());
        // A list under the destination format's object name, set to its third item, proves that a
        // switch may replace the list's texts but keeps the chosen index.
        auto* list = new QComboBox(&window.Form);
        list->setObjectName(QStringLiteral("RzComboBoxDestinationFormat"));
        list->addItems({"a", "b", "c"});
        list->setCurrentIndex(2);
        QCOMPARE(window.Find<QAbstractButton>("TileHelp")->text(), QStringLiteral("Hilfe"));

        // The code is accepted in upper case, stored in lower case ("en") and shown in upper case
        // on the language button.
        QVERIFY(window.Form.SwitchLanguage("EN"));
        QCOMPARE(fixture.StoredValue("Language"), std::string("en"));
        QCOMPARE(window.Find<QToolButton>("LabelLanguage")->text(), QStringLiteral("EN"));
        QCOMPARE(window.Find<QAbstractButton>("TileHelp")->text(), QStringLiteral("Help"));
        QCOMPARE(window.Find<QAbstractButton>("ButtonMaximize")->toolTip(),
                 QStringLiteral("Maximise"));
        QCOMPARE(list->currentIndex(), 2);
        QVERIFY(window.Find<QLabel>("LabelVersion")->text().startsWith("Version "));
    }

    void ALanguageFileIsListedByItsNameAndItsValueRuleApplies() {
        TFixture fixture;
        // The file tests the value rule: "<Weiter>" loses its markers and becomes "Weiter", and
        // "<>" empties a control's caption but, for a message such as Str34, leaves the text it
        // had.
        fixture.WriteFile("fr.ini",
                          "[FormMain]\n"
                          "ButtonManualNext_Caption=<Weiter>\n"
                          "ButtonManualCancel_Caption=<>\n"
                          "Str34=<>\n"
                          "Str63=Avertissements :\n");
        TWindow window(fixture);
        QVERIFY(window.Form.Start());
        // The file is listed by its name, upper-cased, so fr.ini appears as "FR".
        QVERIFY(window.Texts.AvailableCodes().contains("FR"));
        // Read before the switch so that the message's German text can be compared afterwards.
        const QString listEmpty = window.Texts.Message(34);
        const QString batchNext = window.Find<QAbstractButton>("ButtonBatchNext")->text();
        QVERIFY(!batchNext.isEmpty());
        QVERIFY(window.Form.SwitchLanguage("fr"));
        QCOMPARE(window.Find<QAbstractButton>("ButtonManualNext")->text(),
                 QStringLiteral("Weiter"));
        QCOMPARE(window.Find<QAbstractButton>("ButtonManualCancel")->text(), QString());
        // A message keeps its text when the file has only the two markers for it.
        QCOMPARE(window.Texts.Message(34), listEmpty);
        QCOMPARE(window.Texts.Message(63), QStringLiteral("Avertissements :"));
        // A key the file lacks keeps the text the control had.
        QCOMPARE(window.Find<QAbstractButton>("ButtonBatchNext")->text(), batchNext);
    }

    void ADeletedLanguageFileFallsBackToGerman() {
        TFixture fixture;
        {
            TWindow first(fixture);
            // The first window only stores "en" in the settings; it is destroyed before the file
            // goes, so the second window starts from that stored choice.
            first.Session.StoreLanguage("en");
        }
        QFile::remove(fixture.Program + "/en.ini");
        TWindow window(fixture);
        QVERIFY(window.Form.Start());
        QCOMPARE(window.Texts.Code(), std::string("de"));
        QCOMPARE(window.Find<QToolButton>("LabelLanguage")->text(), QStringLiteral("DE"));
        // The fallback is written back to the settings, not only shown.
        QCOMPARE(fixture.StoredValue("Language"), std::string("de"));
    }

    void HelpOpensTheManualOfTheLanguageFallingBackToEnglishThenGerman() {
        TFixture fixture;
        TWindow window(fixture);
        window.Session.StoreLanguage("en");
        QVERIFY(window.Form.Start());
        QList<QUrl> opened;
        // Replaces opening a link with recording it, so no viewer starts and the URLs can be
        // compared.
        window.Form.SetUrlOpener([&](const QUrl& url) { opened << url; });
        window.Form.show();
        window.Form.activateWindow();
        // The F1 key click reaches the window only when it is active, so the test waits for that
        // first.
        QVERIFY(QTest::qWaitForWindowActive(&window.Form));
        // No manual at all: nothing happens.
        QTest::keyClick(&window.Form, Qt::Key_F1);
        QVERIFY(opened.isEmpty());
        fixture.WriteFile("de.pdf", "%PDF-1.4");
        window.Click("TileHelp");
        // The language is "en" but only de.pdf exists, so German is the fallback when the
        // language's own manual is missing.
        QCOMPARE(opened.value(0).fileName(), QStringLiteral("de.pdf"));
        fixture.WriteFile("en.pdf", "%PDF-1.4");
        QVERIFY(window.Form.SwitchLanguage("de"));
        // A file holding only the section heading is enough for SwitchLanguage to accept "xx".
        fixture.WriteFile("xx.ini", "[FormMain]\n");
        QVERIFY(window.Form.SwitchLanguage("xx"));
        window.Click("TileManual");
        QTest::keyClick(&window.Form, Qt::Key_F1);
        // With no xx.pdf, English comes before German: en.pdf opens although de.pdf exists too; F1
        // works on the manual page as well.
        QCOMPARE(opened.value(1).fileName(), QStringLiteral("en.pdf"));
    }

    void TheContactLinkWritesInTheUsersLanguage() {
        TFixture fixture;
        TWindow window(fixture);
        QList<QUrl> opened;
        window.Form.SetUrlOpener([&](const QUrl& url) { opened << url; });
        // Start runs twice on one window, once for each stored language, so the contact link must
        // follow the language of the latest start.
        for (const char* code : {"de", "en"}) {
            window.Session.StoreLanguage(code);
            QVERIFY(window.Form.Start());
            QTest::mouseClick(window.Find<QLabel>("ElHTMLLabelContact"), Qt::LeftButton);
        }
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened[0].scheme(), QStringLiteral("mailto"));
        // FullyDecoded turns the percent-encoded subject back into plain text before it is
        // compared.
        QCOMPARE(QUrlQuery(opened[0]).queryItemValue("subject", QUrl::FullyDecoded),
                 QStringLiteral("Quillmere - Funktionswunsch"));
        QCOMPARE(QUrlQuery(opened[1]).queryItemValue("subject", QUrl::FullyDecoded),
                 QStringLiteral("Quillmere - feature request"));
    }

    void TheVersionLabelWritesTheLastThreeNumbersTogether() {
        // The first number stands alone and the last three are joined as digits: 2, 0, 0, 3 gives
        // "2.003", and 0, 1, 0, 0 gives "0.100".
        QCOMPARE(TFormMain::VersionText("Version", 2, 0, 0, 3), QStringLiteral("Version 2.003"));
        QCOMPARE(TFormMain::VersionText("Version", 0, 1, 0, 0), QStringLiteral("Version 0.100"));
    }

    void NoLanguageFileAtAllIsFound() {
        QTemporaryDir empty;
        const TShellTexts texts(empty.path().toStdString());
        // Neither German nor English resolves without its file, so the German fallback needs
        // de.ini to exist.
        QVERIFY(!texts.ResolveCode("de"));
        QVERIFY(!texts.ResolveCode("en"));
    }

    void IgnoredControlsKeepTheirTextWhenTheLanguageChanges() {
        TFixture fixture;
        fixture.WriteFile("xx.ini",
                          "[FormMain]\nLabelProcessingCount_Caption=replaced\n"
                          "ElHTMLLabelResultTop_Caption=replaced\n");
        TWindow window(fixture);
        QVERIFY(window.Form.Start());
        // The count is set at run time; the switch must leave it although xx.ini has a caption for
        // this label.
        window.Find<QLabel>("LabelProcessingCount")->setText("3 / 7");
        QVERIFY(window.Form.SwitchLanguage("xx"));
        QCOMPARE(window.Find<QLabel>("LabelProcessingCount")->text(), QStringLiteral("3 / 7"));
    }

    void AnEmptyListAnsweredCancelReturnsToTheMainMenu() {
        TFixture fixture;
        TWindow window(fixture);
        QVERIFY(window.Form.Start());
        QString asked;
        QString cancelText;
        window.Form.SetDialogRunner([&](TTaskDialog& dialog) {
            asked = dialog.objectName();
            // 101 is the id of the dialog's second custom button; its text is recorded to compare
            // with the translated one.
            cancelText = dialog.Button(101)->text();
            return 101;
        });
        window.Click("TileManual");
        QCOMPARE(window.Form.Flow().Page(), TPage::Manual);
        // isVisibleTo is used because the window is never shown in this test.
        QVERIFY(window.Find<QWidget>("RzPanelPreview")->isVisibleTo(&window.Form));
        // Next with an empty list asks the OK or cancel question; answering 101 goes back to the
        // main menu.
        window.Click("ButtonManualNext");
        QCOMPARE(asked, QStringLiteral("TaskDialogOkCancel"));
        QCOMPARE(cancelText, window.Texts.ControlText("TaskDialogOkCancel_CustomButtons[1]"));
        QCOMPARE(window.Form.Flow().Page(), TPage::Main);
    }

    void ARunFromTheWindowFillsTheResultsPage() {
        if (!HasCorpus()) {
            QSKIP("../shared/corpus is absent");
        }
        TFixture fixture;
        TWindow window(fixture);
        window.Session.StoreLanguage("de");
        QVERIFY(window.Form.Start());
        QTemporaryDir out;
        window.SendTo(out.path(), FormatPNG);
        // The file starts with "BM", as a bitmap does, but holds no bitmap, so it is listed as a
        // source and then fails when it is read.
        const QString broken = fixture.Folder.filePath("broken.bmp");
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("BM this is no bitmap");
        }
        // Taken at each ImageCaption signal, which is sent during the run, to prove that the
        // processing page shows while it works.
        TPage pageDuringTheRun = TPage::Main;
        connect(&window.Form.Run(), &TRunController::ImageCaption, this,
                [&] { pageDuringTheRun = window.Form.Flow().Page(); });
        QVERIFY(window.RunFromTheButtons(
            {CorpusDir + "/bmp/rgb24.bmp", broken, CorpusDir + "/bmp/pal8.bmp"}));
        QCOMPARE(pageDuringTheRun, TPage::Processing);

        QCOMPARE(window.Form.Flow().Page(), TPage::Results);
        const QString header = window.Find<QLabel>("ElHTMLLabelResultTop")->text();
        QVERIFY2(header.contains(window.Texts.Message(59)), qPrintable(header));
        // The header carries the counts as tagged numbers, 2 saved of 3 items.
        QVERIFY2(header.contains(">2<") && header.contains(">3<"), qPrintable(header));
        QCOMPARE(window.Form.Results().rowCount(), 2);
        // The order the runner recorded reaches the settings file once the run is over.
        QCOMPARE(fixture.StoredValue("Pos1"), std::string("ElAdvancedPanelBatchRotate"));
        QCOMPARE(window.Form.Results().Paths(),
                 (QStringList{out.filePath("rgb24.png"), out.filePath("pal8.png")}));
        QTRY_VERIFY_WITH_TIMEOUT(
            window.Form.Results().HasThumbnail(0) && window.Form.Results().HasThumbnail(1), 20000);
        QCOMPARE(window.Form.WarningLines().size(), 1);
        QVERIFY(window.Form.WarningLines()[0].contains(broken));
        // The source list is emptied once the run is over.
        QCOMPARE(window.Form.SourceList().rowCount(), 0);
        QVERIFY(window.Find<QLabel>("ElHTMLLabelResultWarnings")->text().contains(">1<"));

        window.Click("ButtonResultMainMenu");
        QCOMPARE(window.Form.Flow().Page(), TPage::Main);
        // Going back to the main menu clears the results list.
        QCOMPARE(window.Form.Results().rowCount(), 0);
    }

    void OverwriteQuestionsAreRealDialogsWithTranslatedChoices() {
        if (!HasCorpus()) {
            QSKIP("../shared/corpus is absent");
        }
        TFixture fixture;
        TWindow window(fixture);
        window.Session.StoreLanguage("en");
        QVERIFY(window.Form.Start());
        QTemporaryDir out;
        // A copy of the source placed in the destination makes the run meet an existing file, so
        // the overwrite question is asked.
        QFile::copy(CorpusDir + "/bmp/rgb24.bmp", out.filePath("rgb24.bmp"));
        window.SendTo(out.path());
        QStringList radios;
        window.Form.SetDialogRunner([&](TTaskDialog& dialog) {
            for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) {
                radios << radio->text();
                if (radio->text() == QStringLiteral("Never overwrite")) {
                    radio->setChecked(true);
                }
            }
            // 100 answers the overwrite question with "Never overwrite" chosen; 101 answers any
            // other dialog.
            return dialog.objectName() == QStringLiteral("TaskDialogOverwrite") ? 100 : 101;
        });
        QVERIFY(window.RunFromTheButtons({CorpusDir + "/bmp/rgb24.bmp"}));
        QVERIFY2(radios.contains("Never overwrite"), qPrintable(radios.join('|')));
        QCOMPARE(window.Form.WarningLines().size(), 1);
        QVERIFY(window.Form.WarningLines()[0].endsWith(window.Texts.Message(27)));
    }

    void CancelStopsTheRunAfterTheItemInProgressAndCloseWaitsForIt() {
        if (!HasCorpus()) {
            QSKIP("../shared/corpus is absent");
        }
        TFixture fixture;
        TWindow window(fixture);
        window.Session.StoreLanguage("de");
        QVERIFY(window.Form.Start());
        window.Form.show();
        QTemporaryDir out;
        window.SendTo(out.path(), FormatPNG);
        // The twelve sources share one name, so numbering keeps their outputs apart.
        window.Session.Job().Destination.SetEnumerate(true);
        bool cancelled = false;
        // The flag makes the click and the close happen only at the first saved image, with the
        // run still going.
        connect(&window.Form.Run(), &TRunController::ImageSaved, this, [&] {
            if (!cancelled) {
                cancelled = true;
                window.Click("ButtonProcessingCancel");
                window.Form.close();
            }
        });
        QVERIFY(window.RunFromTheButtons(QStringList(12, CorpusDir + "/jpeg/Landscape_6.jpg")));
        QVERIFY(
            window.Find<QLabel>("ElHTMLLabelResultTop")->text().contains(window.Texts.Message(62)));
        QVERIFY(window.Form.Results().rowCount() < 12);
        QCOMPARE(window.Form.WarningLines().value(0), window.Texts.Message(64));
        // No "~$" temporary file is left behind, hidden ones included, after the run is cancelled.
        QVERIFY(QDir(out.path()).entryList({"~$*"}, QDir::Files | QDir::Hidden).isEmpty());
        // The close asked for during the run ends the window once the run is over.
        QVERIFY(!window.Form.isVisible());
    }
};

// QTEST_MAIN makes the application object that the widgets need, then runs every slot.
QTEST_MAIN(TFormMainTest)
#include "form_main_test.moc"
