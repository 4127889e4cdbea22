/*
 * Builds the main window: a stack of eight pages above a preview panel, all driven by the page
 * flow, which calls back into the window through its host methods and names the page to show. The
 * constructor creates the pages and then wires the pages, the sources and the run presenter. Start
 * must run afterwards to pick the language, place the window and restore the stored settings. The
 * session, the source list, the thumbnail service and the clipboard capture are shared by the
 * pages and presenters built here. Dialogs and URL opening go through functions that
 * SetDialogRunner and SetUrlOpener can replace.
 */
#include "shell/form_main.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "engine/output_naming.h"
#include "io/format_registry.h"
#include "io/file_types.h"
#include "lang/message_keys.h"
#include "platform/data_folder.h"
#include "shell/bridge/readable_formats.h"
#include "shell/crash/crash_reporter.h"
#include "shell/pages/action_page.h"
#include "shell/pages/clipboard_page.h"
#include "shell/pages/destination_page.h"
#include "shell/pages/folder_page.h"
#include "shell/pages/main_menu_page.h"
#include "shell/pages/manual_page.h"
#include "shell/pages/preview_panel.h"
#include "shell/pages/processing_page.h"
#include "shell/pages/results_page.h"
#include "shell/widgets/explorer_view.h"
#include "shell/widgets/folder_tree.h"
#include "shell/widgets/panel_stack.h"
#include "shell/widgets/radar_widget.h"
#include "shell/widgets/task_dialog.h"
#include "shell/widgets/thumbnail_strip.h"

// The pictures are compiled into the window's static library, whose resources must be
// registered by hand.
static void RegisterPictures() {
    // Called at the start of the constructor body, before BuildPages creates any page.
    Q_INIT_RESOURCE(resources);
}

namespace quillmere::shell {

namespace {

/// The controls whose texts are the user's values or the program's own output.
QSet<QString> IgnoredControls() {
    // The translator skips these object names, so switching language leaves their texts as code
    // set them or the user typed them.
    return {QStringLiteral("LabelVersion"),
            QStringLiteral("LabelLanguage"),
            QStringLiteral("LabelProcessingCount"),
            QStringLiteral("ElHTMLLabelProcessingImage"),
            QStringLiteral("ElHTMLLabelProcessingStep"),
            QStringLiteral("ElHTMLLabelResultTop"),
            QStringLiteral("ElHTMLLabelResultWarnings"),
            QStringLiteral("EditBatchBrightness"),
            QStringLiteral("EditBatchContrast"),
            QStringLiteral("EditBatchSaturation"),
            QStringLiteral("LabelBatchSharpenBlurValue"),
            QStringLiteral("EditBatchCutBordersTop"),
            QStringLiteral("EditBatchCutBordersBottom"),
            QStringLiteral("EditBatchCutBordersLeft"),
            QStringLiteral("EditBatchCutBordersRight"),
            QStringLiteral("EditBatchResizeCustomWidth"),
            QStringLiteral("EditBatchResizeCustomHeight"),
            QStringLiteral("EditDestinationNewFilenameNew"),
            QStringLiteral("EditDestinationNewFilenameAdd"),
            QStringLiteral("EditDestinationNewFilenameEnumerateSeparator"),
            QStringLiteral("EditDestinationNewFilenameEnumerateStart"),
            QStringLiteral("EditDestinationFolder"),
            QStringLiteral("LabelDestinationEstimate")};
}

// Gives the object name for each dialog kind; a value outside the three cases falls back to the
// OK/Cancel name.
const char* DialogName(TQuestionKind kind) {
    switch (kind) {
        case qkOkCancel:
            return "TaskDialogOkCancel";
        case qkAdjustIgnore:
            return "TaskDialogAdjustIgnore";
        case qkOverwrite:
            return "TaskDialogOverwrite";
    }
    return "TaskDialogOkCancel";
}

// Builds the dialog for a question kind with its designed button captions, which RunDialog
// translates before the dialog is shown; the overwrite kind also gets a list of four choices.
std::unique_ptr<TTaskDialog> MakeDialog(TQuestionKind kind, QWidget* parent) {
    const QStringList okCancel = {QStringLiteral("OK"), QStringLiteral("Abbrechen")};
    switch (kind) {
        case qkAdjustIgnore:
            return std::make_unique<TTaskDialog>(
                QLatin1String(DialogName(kind)),
                QStringList{QStringLiteral("Anpassen"), QStringLiteral("Ignorieren")},
                QStringList{}, parent);
        case qkOverwrite:
            return std::make_unique<TTaskDialog>(
                QLatin1String(DialogName(kind)), okCancel,
                QStringList{QStringLiteral("Alle überschreiben"),
                            QStringLiteral("Diese überschreiben"),
                            QStringLiteral("Diese nicht überschreiben"),
                            QStringLiteral("Nie überschreiben")},
                parent);
        // The OK/Cancel kind breaks out so that it shares the fallback below with any unlisted
        // value.
        case qkOkCancel:
            break;
    }
    return std::make_unique<TTaskDialog>(QLatin1String(DialogName(qkOkCancel)), okCancel,
                                         QStringList{}, parent);
}

// Index of the second button, one past FirstButton; AskDuplicateGoesOn compares the pressed button
// against it.
constexpr int ButtonCancel = TTaskDialog::FirstButton + 1;

/// The preview list's thumbnails fit its 128 x 96 cells.
constexpr int PreviewThumbnailSize = 128;

}  // namespace

// Members are built in declaration order before the body runs; the source list and the results
// list both draw on fThumbnails, the first at the preview size and the second at the service's
// default size.
TFormMain::TFormMain(TShellTexts& texts, TSession& session, QWidget* parent)
    : TFramelessWindow(parent),
      fTexts(texts),
      fSession(session),
      fFlow(*this),
      fSourceList(false, fThumbnails, PreviewThumbnailSize),
      fResults(true, fThumbnails, TThumbnailService::DefaultSize),
      fRunPresenter(texts, session, fSourceList, fResults, fThumbnails,
                    [this](const TQuestion& question, const TQuestionTexts& questionTexts) {
                        // The run presenter asks its questions through the window, so its dialogs
                        // are translated and run like every other dialog here.
                        return AskRunQuestion(question, questionTexts);
                    }),
      fCapture(QGuiApplication::clipboard(), PreviewThumbnailSize),
      fAdder(fSourceList, *this),
      fReadable(ReadableExtensions()),
      fDialogRunner([](TTaskDialog& dialog) { return dialog.Ask(); }),
      fOpenUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    RegisterPictures();
    setObjectName(QStringLiteral("FormMain"));
    // Set before the first Translate, which Start triggers through SwitchLanguage.
    fTranslator.SetIgnoreControls(IgnoredControls());
    BuildPages();
    // The three Connect steps need the pages that BuildPages has just created.
    ConnectPages();
    ConnectSources();
    ConnectRun();
    connect(this, &TFramelessWindow::CloseRequested, this, &QWidget::close);
    // F1 opens help from anywhere in this window, through the page flow like the menu's help
    // choice.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { fFlow.ChooseHelp(); });
}

TFormMain::~TFormMain() = default;

void TFormMain::BuildPages() {
    // The language button sits in the title bar's tool area; RefreshCodeTexts sets its text to the
    // language code.
    fLanguage = new QToolButton(TitleTools());
    fLanguage->setObjectName(QStringLiteral("LabelLanguage"));
    fLanguage->setProperty("role", QStringLiteral("language"));
    fLanguage->setCursor(Qt::PointingHandCursor);
    TitleTools()->layout()->addWidget(fLanguage);
    connect(fLanguage, &QToolButton::clicked, this, &TFormMain::ShowLanguageMenu);

    auto* layout = new QVBoxLayout(Content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fStack = new QStackedWidget(Content());
    // The stack takes all spare height through stretch 1; the preview panel below keeps its own
    // height and ShowPage shows or hides it.
    layout->addWidget(fStack, 1);
    fPreview = new TPreviewPanel(fSourceList, Content());
    layout->addWidget(fPreview);

    fMainMenu = new TMainMenuPage(fStack);
    fManual = new TManualPage(fThumbnails, NamePatterns(fReadable), fStack);
    fFolder = new TFolderPage(fFormats, fStack);
    fClipboard = new TClipboardPage(fStack);
    fActions = new TActionPage(fSession.Job(), fPreviews, fStack);
    fDestination = new TDestinationPage(fSession.Job(), fStack);
    fProcessing = new TProcessingPage(fStack);
    fResultsPage = new TResultsPage(fResults, fStack);
    for (QWidget* page :
         std::initializer_list<QWidget*>{fMainMenu, fManual, fFolder, fClipboard, fActions,
                                         fDestination, fProcessing, fResultsPage}) {
        fStack->addWidget(page);
    }
    // Starts on the main menu with neither the preview list nor the drop zone, before any language
    // is loaded.
    ShowPage(TPage::Main, false, false);
}

void TFormMain::ConnectPages() {
    // The flow decides which page shows and how; ShowPage only displays that choice.
    connect(&fFlow, &TPageFlow::PageShown, this, &TFormMain::ShowPage);
    connect(fMainMenu, &TMainMenuPage::ManualChosen, &fFlow, &TPageFlow::ChooseManual);
    connect(fMainMenu, &TMainMenuPage::FolderChosen, &fFlow, &TPageFlow::ChooseFolder);
    connect(fMainMenu, &TMainMenuPage::ClipboardChosen, &fFlow, &TPageFlow::ChooseClipboard);
    connect(fMainMenu, &TMainMenuPage::HelpChosen, &fFlow, &TPageFlow::ChooseHelp);
    connect(fManual, &TManualPage::Next, &fFlow, &TPageFlow::SourceNext);
    connect(fManual, &TManualPage::Cancel, &fFlow, &TPageFlow::SourceCancel);
    connect(fFolder, &TFolderPage::Next, &fFlow, &TPageFlow::SourceNext);
    connect(fFolder, &TFolderPage::Cancel, &fFlow, &TPageFlow::SourceCancel);
    connect(fClipboard, &TClipboardPage::Next, &fFlow, &TPageFlow::SourceNext);
    connect(fClipboard, &TClipboardPage::Cancel, &fFlow, &TPageFlow::SourceCancel);
    connect(fActions, &TActionPage::Back, &fFlow, &TPageFlow::ActionsBack);
    connect(fActions, &TActionPage::Cancel, &fFlow, &TPageFlow::ActionsCancel);
    connect(fActions, &TActionPage::Next, &fFlow, &TPageFlow::ActionsNext);
    connect(fActions, &TActionPage::ContactRequested, this, &TFormMain::OpenContactMail);
    connect(fActions, &TActionPage::CurrentImageChanged, &fFlow,
            &TPageFlow::SetCurrentPreviewImage);
    connect(fDestination, &TDestinationPage::Back, &fFlow, &TPageFlow::DestinationBack);
    connect(fDestination, &TDestinationPage::Cancel, &fFlow, &TPageFlow::DestinationCancel);
    connect(fDestination, &TDestinationPage::Start, &fFlow, &TPageFlow::StartConversion);
    // The estimate line is refreshed both when the output settings change and when the estimator
    // reports its result.
    connect(fDestination, &TDestinationPage::OutputChanged, this, &TFormMain::ShowEstimate);
    connect(&fEstimator, &TOutputEstimator::Ready, this, &TFormMain::ShowEstimate);
    connect(fProcessing, &TProcessingPage::Cancel, &fFlow, &TPageFlow::ProcessingCancel);
    connect(fResultsPage, &TResultsPage::MainMenu, &fFlow, &TPageFlow::ResultsToMainMenu);
    // Opens the folder holding the result file, not the file itself.
    connect(fResultsPage, &TResultsPage::OpenFolderRequested, this, [this](const QString& file) {
        fOpenUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
    });
    connect(fResultsPage, &TResultsPage::OpenFileRequested, this,
            [this](const QString& file) { fOpenUrl(QUrl::fromLocalFile(file)); });
    // The result list's menu is built afresh by ShowResultMenu at each request.
    fResultsPage->ResultList()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(fResultsPage->ResultList(), &QWidget::customContextMenuRequested, this,
            &TFormMain::ShowResultMenu);
}

void TFormMain::ConnectSources() {
    connect(fManual->Explorer(), &TExplorerView::AddRequested, this,
            [this](const QStringList& paths) { fAdder.AddFiles(paths, -1); });
    connect(fManual, &TManualPage::ThumbnailSizeChanged, this,
            [this](int size) { fSession.StoreThumbnailSize(size); });
    connect(fFolder, &TFolderPage::ImportRequested, this, &TFormMain::ImportFolder);
    // The folder page shows the import as running for as long as the adder works.
    connect(&fAdder, &TSourceAdder::RunningChanged, fFolder, &TFolderPage::SetImporting);
    connect(fPreview, &TPreviewPanel::ClearRequested, this, [this] { fSourceList.Clear(); });
    TThumbnailStrip* list = fPreview->List();
    connect(list, &TThumbnailStrip::FilesDropped, this, &TFormMain::AddDroppedFiles);
    connect(list, &TThumbnailStrip::MoveRequested, this, &TFormMain::MovePreviewRows);
    connect(list, &TThumbnailStrip::DeleteRequested, &fSourceList, &TImageListModel::RemoveRows);
    // A clipboard picture enters the list already decoded and with its thumbnail, not as a path.
    connect(&fCapture, &TClipboardCapture::PictureTaken, this,
            [this](std::shared_ptr<const TQmBitmap> picture, const QImage& thumbnail) {
                fSourceList.AppendHeld(std::move(picture), thumbnail);
            });
}

void TFormMain::ConnectRun() {
    connect(&fRunPresenter, &TRunPresenter::Accepted, fProcessing, &TProcessingPage::Clear);
    // A rejected job returns to the destination page with the field that needs changing focused.
    connect(&fRunPresenter, &TRunPresenter::SentBack, this, [this](TFocusField field) {
        ShowDestination();
        fDestination->FocusField(field);
    });
    connect(&fRunPresenter, &TRunPresenter::Starting, this, [this] {
        fResultsPage->Clear();
        // The order the runner records is the stack's order with every panel closed.
        fActions->Stack()->CollapseAll();
    });
    connect(&fRunPresenter, &TRunPresenter::ImageCaption, fProcessing,
            &TProcessingPage::SetImageCaption);
    connect(&fRunPresenter, &TRunPresenter::StepCaption, fProcessing,
            &TProcessingPage::SetStepCaption);
    connect(&fRunPresenter, &TRunPresenter::Progress, fProcessing, &TProcessingPage::SetProgress);
    connect(&fRunPresenter, &TRunPresenter::Finished, this, &TFormMain::ShowResults);
    // The presenter can close the window itself; closeEvent still asks it whether the close must
    // wait.
    connect(&fRunPresenter, &TRunPresenter::CloseRequested, this, &QWidget::close);
}

bool TFormMain::Start() {
    EnsureApplicationDataFolder();
    // Start fails only when no language files are found, and SwitchLanguage has then already asked
    // the application to exit.
    if (!SwitchLanguage(fSession.StoredLanguage())) {
        return false;
    }
    PlaceOnScreen();
    // Job settings load after the window is placed and before the source settings and the action
    // page are restored from them.
    fSession.LoadJobSettings();
    RestoreSourceSettings();
    fActions->ShowJob();
    return true;
}

void TFormMain::RestoreSourceSettings() {
    const TFormatFilter filter = fSession.StoredFormatFilter();
    fFormats.Restore(filter.All, filter.Formats);
    // A stored thumbnail size is applied only when the session has one; otherwise the manual page
    // keeps its own.
    if (const std::optional<int> size = fSession.StoredThumbnailSize()) {
        fManual->SetThumbnailSize(*size);
    }
}

void TFormMain::AnnounceCrashReport() {
    // PendingCrashReport marks the newest report and any older ones as announced, so each crash is
    // shown once and later starts stay silent.
    const std::optional<std::filesystem::path> report =
        PendingCrashReport(EnsureApplicationDataFolder());
    if (!report) {
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Quillmere"),
                    fTexts.Message(MsgCrashReport) + QStringLiteral("\n\n") +
                        QString::fromStdString(report->string()),
                    QMessageBox::Ok, this);
    // The report's path can be selected and copied out of the message.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void TFormMain::PlaceOnScreen() {
    const TSession::TPlacement stored = fSession.StoredPlacement();
    QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen the stored bounds are fitted to a fixed 1920 x 1080 area.
    const QRect primaryArea = primary ? primary->availableGeometry() : QRect(0, 0, 1920, 1080);
    setGeometry(InitialBounds(stored.Left, stored.Top, stored.Width, stored.Height, primaryArea));
    // Runs after setGeometry, so the check sees the bounds just applied.
    Geometry().DetectMaximizedAtStart(geometry(), WorkArea());
}

bool TFormMain::SwitchLanguage(const std::string& requested) {
    const std::optional<std::string> code = fTexts.ResolveCode(requested);
    // Without language files no text can be shown, so a fixed warning appears, the event loop is
    // asked to exit with 1, and false goes back to Start.
    if (!code) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillmere"),
                        QStringLiteral("Keine Sprachdateien gefunden, bitte nehmen Sie eine "
                                       "Neuinstallation vor!"),
                        QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        QCoreApplication::exit(1);
        return false;
    }
    // The resolved code is stored, which can differ from the one requested.
    fSession.StoreLanguage(*code);

    // Translating a list replaces its items, which loses the selection.
    std::vector<std::pair<QComboBox*, int>> selections;
    // Each combo's index is saved before Translate replaces its items and restored afterwards, so
    // index 2 stays 2 in the new language.
    for (QComboBox* combo : findChildren<QComboBox*>()) {
        selections.emplace_back(combo, combo->currentIndex());
    }
    fTexts.Load(*code);
    Translate(this);
    // Texts that code builds, rather than ones found by control name, are rebuilt after the
    // controls are translated.
    RefreshCodeTexts();
    for (const auto& [combo, index] : selections) {
        combo->setCurrentIndex(index);
    }
    return true;
}

void TFormMain::Translate(QWidget* root) {
    fTranslator.Translate(root, [this](const QString& key) { return fTexts.ControlText(key); });
}

QString TFormMain::VersionText(const QString& message, int major, int minor, int release,
                               int build) {
    // Only major and minor are split by a dot: a message of "Version" with 3, 1, 4 and 7 gives
    // "Version 3.147".
    return QStringLiteral("%1 %2.%3%4%5")
        .arg(message)
        .arg(major)
        .arg(minor)
        .arg(release)
        .arg(build);
}

void TFormMain::RefreshCodeTexts() {
    // The first two letters of the code in upper case: "de" shows as "DE".
    const QString code = QString::fromStdString(fTexts.Code()).left(2).toUpper();
    fLanguage->setText(code);
    fLanguage->setAccessibleName(code);
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    // Missing version parts count as 0, so "2.5" passes 2, 5, 0 and 0.
    const auto part = [&parts](int i) { return i < parts.size() ? parts[i].toInt() : 0; };
    fMainMenu->VersionLabel()->setText(
        VersionText(fTexts.Message(MsgVersion).trimmed(), part(0), part(1), part(2), part(3)));
    // The format switches' captions, on then off: all formats first, then each format.
    for (int index = -1; index < TFormatSwitches::Count; ++index) {
        // Keys come in on/off pairs from MsgFirstFormatSwitch: index -1, the all-formats switch,
        // uses that key and the next, index 0 uses +2 and +3, and so on.
        const int on = MsgFirstFormatSwitch + 2 * (index + 1);
        fFolder->SetSwitchCaptions(index, fTexts.Message(on), fTexts.Message(on + 1));
    }
    const QString switchOn = fTexts.Message(MsgSwitchOn);
    const QString switchOff = fTexts.Message(MsgSwitchOff);
    std::array<QString, ActionCount> captions;
    for (const TAction& action : Actions()) {
        // Captions are placed by action kind, not by the order in which Actions lists them.
        captions[static_cast<std::size_t>(action.Kind)] = fTexts.Message(action.CaptionKey);
    }
    fActions->SetCaptions(captions, switchOn, switchOff);
    fDestination->SetCaptions(fTexts.Message(MsgNewNamesCaption),
                              fTexts.Message(MsgNewFormatCaption),
                              fTexts.Message(MsgNewFolderCaption), switchOn, switchOff);
}

void TFormMain::ShowDestination() {
    // Passes false only for a clipboard source.
    fDestination->ShowSettings(fFlow.CurrentSourceType() != stClipboard);
}

void TFormMain::EstimateCurrentImage() {
    const int index = fFlow.CurrentPreviewImage();
    // An index outside the list, such as -1 when no image is current, clears the estimate instead
    // of starting one.
    if (index < 0 || index >= fSourceList.rowCount()) {
        fEstimator.Clear();
    } else {
        fEstimator.Start(fSourceList.Entries()[static_cast<std::size_t>(index)], fSession.Job());
    }
    // The line is shown at once, with the busy text while the estimator runs; Ready fills in the
    // result later.
    ShowEstimate();
}

void TFormMain::ShowEstimate() {
    if (fEstimator.Busy()) {
        fDestination->ShowEstimate(fTexts.Message(MsgEstimateBusy));
        return;
    }
    const std::optional<QSize> size = fEstimator.ResultSize();
    if (!size) {
        fDestination->ShowEstimate({});
        return;
    }
    // The size reads as width × height between the two message texts.
    QString text = QStringLiteral("%1 %2 × %3 %4")
                       .arg(fTexts.Message(MsgEstimate))
                       .arg(size->width())
                       .arg(size->height())
                       .arg(fTexts.Message(MsgEstimatePixels));
    const TDestinationSettings& destination = fSession.Job().Destination;
    const TFormatRecord* format = OutputFormatAt(destination.FormatIndex);
    // A byte estimate is added only when the mode is not keep, a new extension is chosen and that
    // format is JPEG; even then the estimator may have no figure for the quality.
    if (!destination.KeepMode && destination.NewExtension && format != nullptr &&
        format->FileType == qmftJPEG) {
        if (const std::optional<std::int64_t> bytes =
                fEstimator.JpegBytes(destination.JPEGQuality)) {
            text += QStringLiteral(", %1 %2").arg(fTexts.Message(MsgEstimateAbout),
                                                  QLocale().formattedDataSize(*bytes));
        }
    }
    fDestination->ShowEstimate(text);
}

void TFormMain::ShowPage(TPage page, bool previewList, bool dropZone) {
    // The page's name goes to the crash reporter, so a report names the last page shown.
    SetCrashContext(PageName(page));
    // The radar runs only on the clipboard page: it is stopped on every change and started again
    // below.
    fClipboard->Radar()->Stop();
    QWidget* pages[] = {fMainMenu, fManual,      fFolder,     fClipboard,
                        fActions,  fDestination, fProcessing, fResultsPage};
    // The page value indexes this array, so its order has to follow TPage's numbering.
    fStack->setCurrentWidget(pages[static_cast<int>(page)]);
    fPreview->setVisible(previewList);
    fPreview->SetDropZone(dropZone);
    if (page == TPage::Clipboard) {
        fClipboard->Radar()->Start();
    }
    if (page == TPage::Destination) {
        ShowDestination();
        EstimateCurrentImage();
    }
    // Focus moves to the new page so that its keys work without a click.
    fStack->currentWidget()->setFocus();
}

void TFormMain::ShowLanguageMenu() {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("MenuLanguage"));
    for (const QString& code : fTexts.AvailableCodes()) {
        menu.addAction(code, this, [this, code] {
            // Any '&' in the code is removed and the rest lower-cased before the switch.
            SwitchLanguage(QString(code).remove(QLatin1Char('&')).toLower().toStdString());
        });
    }
    menu.exec(fLanguage->mapToGlobal(QPoint(0, fLanguage->height())));
}

void TFormMain::ShowResultMenu(const QPoint& position) {
    QListView* list = fResultsPage->ResultList();
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return;
    }
    // Item texts come from the language file by item number, with the designed text when the
    // language has none.
    const auto text = [this](int item, const char* designed) {
        return fTexts.ControlText(QStringLiteral("MenuResult_Items[%1]").arg(item))
            .value_or(QString::fromUtf8(designed));
    };
    QMenu menu(this);
    // The selection is copied into the action when the menu opens, and each selected file is
    // opened.
    menu.addAction(text(0, "Öffnen"), this, [this, selected] {
        for (const QModelIndex& index : selected) {
            fOpenUrl(QUrl::fromLocalFile(index.data(TImageListModel::PathRole).toString()));
        }
    });
    // Opens the folder of the results page's current item, which need not be among the selection;
    // an empty path does nothing.
    menu.addAction(text(1, "Ordner im Dateimanager öffnen"), this, [this] {
        const QString path = fResultsPage->CurrentPath();
        if (!path.isEmpty()) {
            fOpenUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
        }
    });
    menu.exec(list->viewport()->mapToGlobal(position));
}

/// Files from the explorer or the desktop; what the program cannot read stays out, as the
/// explorer does not show it either.
void TFormMain::AddDroppedFiles(const QStringList& paths, int before) {
    QStringList images;
    for (const QString& path : paths) {
        // Only paths with a readable extension stay: a dropped text file beside two images adds
        // only the two images.
        if (HasExtension(path, fReadable)) {
            images << path;
        }
    }
    fAdder.AddFiles(images, before);
}

void TFormMain::MovePreviewRows(const QList<int>& rows, int before) {
    // Scrolls to the first moved row at its new place; an empty result means nothing moved.
    const QList<int> moved = fSourceList.MoveRows(rows, before);
    if (!moved.isEmpty()) {
        fPreview->List()->scrollTo(fSourceList.index(moved.first()));
    }
}

void TFormMain::ImportFolder() {
    const QString folder = fFolder->Tree()->Folder();
    // Nothing is imported without a chosen folder; the format switches limit which readable
    // extensions are taken.
    if (!folder.isEmpty()) {
        fAdder.ImportFolder(folder, fFormats.Extensions(fReadable));
    }
}

void TFormMain::OpenContactMail() {
    // The subject's language follows the current code: German for "de", English for any other.
    const QString subject = fTexts.Code() == "de" ? QStringLiteral("Quillmere - Funktionswunsch")
                                                  : QStringLiteral("Quillmere - feature request");
    QUrl url(QStringLiteral("mailto:support@tervane.example"));
    // The subject is percent-encoded, so its spaces survive in the query.
    url.setQuery(QStringLiteral("subject=") + QUrl::toPercentEncoding(subject));
    fOpenUrl(url);
}

void TFormMain::SetDialogRunner(std::function<int(TTaskDialog&)> runner) {
    fDialogRunner = std::move(runner);
}

void TFormMain::SetUrlOpener(std::function<void(const QUrl&)> opener) {
    fOpenUrl = std::move(opener);
}

int TFormMain::RunDialog(TTaskDialog& dialog) {
    // Every dialog is translated by its object name before it runs; the runner returns the pressed
    // button.
    Translate(&dialog);
    return fDialogRunner(dialog);
}

TQuestionAnswer TFormMain::AskRunQuestion(const TQuestion& question, const TQuestionTexts& texts) {
    std::unique_ptr<TTaskDialog> dialog = MakeDialog(question.Kind, this);
    dialog->SetTexts(texts.Instruction, texts.Content, texts.Footer);
    dialog->SetDefaultRadio(question.DefaultRadio);
    TQuestionAnswer answer;
    answer.Button = RunDialog(*dialog);
    // The choice is read after the runner returns, so it is the one left when the dialog closed.
    answer.Radio = dialog->Radio();
    return answer;
}

// --- TPageFlowHost --------------------------------------------------------------------------

int TFormMain::ItemCount() const {
    return fSourceList.rowCount();
}

int TFormMain::AskListEmpty() {
    std::unique_ptr<TTaskDialog> dialog = MakeDialog(qkOkCancel, this);
    dialog->SetTexts(fTexts.Message(MsgListEmptyInstruction), fTexts.Message(MsgListEmptyContent),
                     fTexts.Message(MsgListEmptyFooter));
    // Returns the pressed button; the page flow decides what it means.
    return RunDialog(*dialog);
}

void TFormMain::ResetJob() {
    // Clears the job settings, the source list and the results, then stops queued thumbnail and
    // import work and empties the previews and panels.
    fSession.ResetJob();
    fSourceList.Clear();
    fRunPresenter.ForgetResults();
    fResultsPage->Clear();
    // Drops thumbnail requests not yet started; jobs already running still finish into the cache.
    fThumbnails.CancelPending();
    fAdder.RequestStop();
    fPreviews.SetEntries({});
    fActions->Reset();
    fDestination->Stack()->CollapseAll();
}

void TFormMain::JoinClipboardChain() {
    // This and the next three hand the flow's clipboard steps straight to the capture.
    fCapture.Join();
}

void TFormMain::LeaveClipboardChain() {
    fCapture.Leave();
}

void TFormMain::ForgetClipboardDigest() {
    fCapture.ForgetDigest();
}

void TFormMain::ClearClipboardScratch() {
    fCapture.DropPending();
}

void TFormMain::PumpEventsOnce() {
    // Runs the events already queued once, without waiting for more.
    QCoreApplication::processEvents();
}

void TFormMain::ShowStoredFolder(TPage sourcePage) {
    const bool manual = sourcePage == TPage::Manual;
    TFolderTree* tree = manual ? fManual->Tree() : fFolder->Tree();
    // Each source page keeps its own stored folder; with none stored an empty path is shown.
    tree->ShowFolder(fSession.StoredFolder(manual).value_or(QString()));
}

void TFormMain::StoreSourceSettings(TPage sourcePage) {
    if (sourcePage == TPage::Manual) {
        fSession.StoreManualFolder(fManual->Tree()->Folder());
        return;
    }
    // The folder import stores its folder together with the all switch and each format switch.
    TFormatFilter filter;
    filter.All = fFormats.All();
    for (int i = 0; i < TFormatSwitches::Count; ++i) {
        filter.Formats[static_cast<std::size_t>(i)] = fFormats.Format(i);
    }
    fSession.StoreFolderImport(fFolder->Tree()->Folder(), filter);
}

bool TFormMain::ImportRunning() const {
    return fAdder.Running();
}

void TFormMain::RequestImportStop() {
    fAdder.RequestStop();
}

void TFormMain::RefreshExpandedPreview() {
    // The previews get the current entries before the current image is shown, so its index refers
    // to the new list.
    fPreviews.SetEntries(fSourceList.Entries());
    fActions->ShowImage(fFlow.CurrentPreviewImage());
}

void TFormMain::StoreActionSettings() {
    fSession.StoreActionSettings();
}

void TFormMain::PrepareDestination(bool clipboardSource) {
    fSession.PrepareDestination(clipboardSource);
    ShowDestination();
}

TPageFlowHost::TStartOutcome TFormMain::ValidateJob() {
    return fRunPresenter.Validate(fFlow.CurrentSourceType());
}

void TFormMain::StartRun() {
    fRunPresenter.Start();
}

void TFormMain::RequestRunCancel() {
    fRunPresenter.RequestCancel();
}

void TFormMain::OpenHelp() {
    // The language folder first, so that a program run from its build folder shows the
    // manuals made beside it.
    std::vector<std::filesystem::path> folders = ProgramDataFolders();
    folders.insert(folders.begin(), fTexts.Folder());
    // Tries the current language's manual, then English, then German, in every folder; when none
    // is found nothing opens.
    for (const std::string& code : {fTexts.Code(), std::string("en"), std::string("de")}) {
        if (const auto folder = FirstFolderHolding(folders, code + ".pdf")) {
            fOpenUrl(
                QUrl::fromLocalFile(QString::fromStdString((*folder / (code + ".pdf")).string())));
            return;
        }
    }
}

// --- TSourceAdderHost ----------------------------------------------------------------------

bool TFormMain::AskDuplicateGoesOn(const QString& path) {
    std::unique_ptr<TTaskDialog> dialog = MakeDialog(qkOkCancel, this);
    dialog->SetTexts(fTexts.Message(MsgDuplicateInstruction),
                     fTexts.Message(MsgDuplicateContent) + QStringLiteral("\n\n") + path,
                     fTexts.Message(MsgDuplicateFooter));
    // Any button but Cancel lets the adding go on.
    return RunDialog(*dialog) != ButtonCancel;
}

void TFormMain::TellFolderEmpty() {
    std::unique_ptr<TTaskDialog> dialog = MakeDialog(qkOkCancel, this);
    dialog->SetTexts(fTexts.Message(MsgFolderEmptyInstruction),
                     fTexts.Message(MsgFolderEmptyContent), fTexts.Message(MsgFolderEmptyFooter));
    // Only informs; the pressed button is not used.
    RunDialog(*dialog);
}

// --- The run --------------------------------------------------------------------------------

void TFormMain::ShowResults(const QString& header, const QString& warningsHeader,
                            const QStringList& warnings) {
    fResultsPage->SetHeader(header);
    fResultsPage->SetWarningsHeader(warningsHeader);
    fResultsPage->SetWarnings(warnings);
    // The results page is filled before the flow is told that the run has finished.
    fFlow.RunFinished();
    emit RunShown();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    if (fRunPresenter.DeferClose()) {
        // The run finishes first; the program ends when it has.
        event->ignore();
        return;
    }
    // The flow and the stored placement are updated only when the close goes ahead.
    fFlow.WindowClosing();
    fSession.StorePlacement(geometry());
    event->accept();
}

}  // namespace quillmere::shell
