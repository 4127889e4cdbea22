#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "shell/bridge/run_controller.h"
#include "shell/presenters/page_flow.h"

namespace quillmere::shell {

class TImageListModel;
class TSession;
class TShellTexts;
class TThumbnailService;

/// The texts of a run's question in the current language, as a dialog shows them.
struct TQuestionTexts {
    QString Instruction;
    QString Content;
    QString Footer;
};

/// The run as the window shows it, without a widget: the start checks, the start, the
/// questions, the captions and progress of the processing page, the warnings, and the results
/// header when it has finished. The window puts what it says on its pages.
class TRunPresenter : public QObject {
    Q_OBJECT
  public:
    /// Shows a run's question as a dialog of its kind with its texts; answers the button and
    /// the radio choice.
    using TAskDialog =
        std::function<TQuestionAnswer(const TQuestion& question, const TQuestionTexts& texts)>;

    /// The run works on the session's job and the source list's images; the saved files go into
    /// `results`, their thumbnails come from `thumbnails`. All of them outlive the presenter.
    TRunPresenter(TShellTexts& texts, TSession& session, TImageListModel& sources,
                  TImageListModel& results, TThumbnailService& thumbnails, TAskDialog askDialog,
                  QObject* parent = nullptr);

    TRunController& Controller() { return fRun; }
    bool Running() const { return fRun.Running(); }
    /// The warnings of the last run, as the results page lists them.
    const QStringList& WarningLines() const { return fWarningLines; }

    /// The start checks on the source list of `sourceType` and the session's job. Where the run
    /// may start, the destination settings are stored.
    TPageFlowHost::TStartOutcome Validate(int sourceType);
    /// Starts the run; the results of the one before are forgotten.
    void Start();
    void RequestCancel() { fRun.RequestCancel(); }
    /// Forgets the results and warnings of the last run.
    void ForgetResults();
    /// Whether closing the window waits for the run; CloseRequested follows its end.
    bool DeferClose();

  signals:
    /// The start checks let the run start: the processing page begins empty.
    void Accepted();
    /// A start check sends the user back to a field of the destination page.
    void SentBack(quillmere::TFocusField field);
    /// The run is about to start: nothing of the run before is shown any more.
    void Starting();
    void ImageCaption(const QString& richText);
    void StepCaption(const QString& richText);
    void Progress(int percent, const QString& count);
    /// The run has finished: the results header, the warnings header and the warnings (the
    /// saved files are in the results list). The source list and the job's items are empty.
    void Finished(const QString& header, const QString& warningsHeader,
                  const QStringList& warnings);
    /// The window was closed during the run, which has now finished.
    void CloseRequested();

  private:
    TQuestionAnswer Ask(const TQuestion& question);
    void AddWarning(const QString& line, bool atTop);
    void ImageSaved(const QString& destination);
    void Finish();

    TShellTexts& fTexts;
    TSession& fSession;
    TImageListModel& fSources;
    TImageListModel& fResults;
    TThumbnailService& fThumbnails;
    TAskDialog fAskDialog;
    TRunController fRun;
    QStringList fWarningLines;
    bool fCloseAfterRun = false;
};

}  // namespace quillmere::shell
