/*
 * Turns the run controller's signals into what the window shows: captions as rich text in the
 * current language, plain warning lines, and a results header once the run has finished. Questions
 * from the run are composed here and answered through the injected dialog function. Validate
 * copies the source list into the session's job before the controller checks it, and stores the
 * destination settings only when the outcome is Start. Start forgets the last results, lets the
 * window clear its pages, then hands the job and store to the controller. Saved files go into the
 * results list; Finish empties the source list and the job's items, then reports.
 */
#include "shell/presenters/run_presenter.h"

#include <QCoreApplication>

#include "engine/result_header.h"
#include "shell/bridge/session.h"
#include "shell/bridge/shell_texts.h"
#include "shell/bridge/thumbnail_service.h"
#include "shell/models/image_list_model.h"

namespace quillmere::shell {

namespace {

/// A message text as a dialog shows it: CR LF pairs become line breaks.
QString DialogText(const QString& text) {
    // Only CR LF pairs change; a lone CR or LF stays as it is.
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return plain;
}

}  // namespace

TRunPresenter::TRunPresenter(TShellTexts& texts, TSession& session, TImageListModel& sources,
                             TImageListModel& results, TThumbnailService& thumbnails,
                             TAskDialog askDialog, QObject* parent)
    : QObject(parent),
      fTexts(texts),
      fSession(session),
      fSources(sources),
      fResults(results),
      fThumbnails(thumbnails),
      fAskDialog(std::move(askDialog)),
      fRun([this](const TQuestion& question) { return Ask(question); }) {
    // Every controller message is composed in the current language before it leaves; captions also
    // go from markup to rich text, while warning lines stay plain.
    connect(&fRun, &TRunController::ImageCaption, this, [this](const TQmMessageText& text) {
        emit ImageCaption(MarkupToRichText(fTexts.Compose(text)));
    });
    connect(&fRun, &TRunController::StepCaption, this, [this](const TQmMessageText& text) {
        emit StepCaption(MarkupToRichText(fTexts.Compose(text)));
    });
    // Progress passes through unchanged.
    connect(&fRun, &TRunController::Progress, this, &TRunPresenter::Progress);
    connect(&fRun, &TRunController::WarningLine, this,
            [this](const TQmMessageText& line, bool atTop) {
                AddWarning(fTexts.Compose(line), atTop);
            });
    connect(&fRun, &TRunController::ImageSaved, this, &TRunPresenter::ImageSaved);
    // The end of a run comes in through Finish, which clears the sources before the window hears
    // of it.
    connect(&fRun, &TRunController::Finished, this, &TRunPresenter::Finish);
}

TPageFlowHost::TStartOutcome TRunPresenter::Validate(int sourceType) {
    // The job takes the source list as it is now, so the check sees what the user has just added
    // or removed.
    fSession.SetItems(fSources.Entries(), sourceType);
    const TValidation validation = fRun.Validate(fSession.Job());
    switch (validation.Decision) {
        case sdStart:
            break;
        // Stay stores nothing; the window is only told which field to return to.
        case sdStay:
            emit SentBack(validation.Focus);
            return TPageFlowHost::TStartOutcome::Stay;
        // Abandon emits nothing and stores nothing.
        case sdAbandon:
            return TPageFlowHost::TStartOutcome::Abandon;
    }
    emit Accepted();
    fSession.StoreDestinationSettings();
    return TPageFlowHost::TStartOutcome::Start;
}

void TRunPresenter::Start() {
    ForgetResults();
    emit Starting();
    // Lets the window handle what Starting changed before the controller takes over.
    QCoreApplication::processEvents();
    fRun.Start(fSession.Job(), fSession.Store());
}

void TRunPresenter::ForgetResults() {
    fResults.Clear();
    fWarningLines.clear();
}

bool TRunPresenter::DeferClose() {
    // Recorded at each call, so a call while no run is going resets it to false; Finish reads it.
    fCloseAfterRun = fRun.Running();
    return fCloseAfterRun;
}

TQuestionAnswer TRunPresenter::Ask(const TQuestion& question) {
    const TQuestionTexts texts = {DialogText(fTexts.Compose(question.Instruction)),
                                  DialogText(fTexts.Compose(question.Content)),
                                  DialogText(fTexts.Compose(question.Footer))};
    return fAskDialog(question, texts);
}

// A top line goes first and is set off from the rest by an empty line: [a, b] with t at the top
// becomes [t, "", a, b]. On an empty list it is just [t], so no blank line trails.
void TRunPresenter::AddWarning(const QString& line, bool atTop) {
    if (!atTop) {
        fWarningLines << line;
    } else if (fWarningLines.isEmpty()) {
        fWarningLines << line;
    } else {
        fWarningLines.prepend(QString());
        fWarningLines.prepend(line);
    }
}

void TRunPresenter::ImageSaved(const QString& destination) {
    // The thumbnail is asked for as soon as the file is saved, so the results list fills during
    // the run.
    fResults.Append(destination);
    fThumbnails.Request(destination);
}

void TRunPresenter::Finish() {
    const TBatchResult& result = fRun.Result();
    // The result list shows the final files: every thumbnail is made again from its file.
    for (const QString& path : fResults.Paths()) {
        fThumbnails.Request(path);
    }
    // Both lists are emptied before Finished, so its receivers already see them empty.
    fSources.Clear();
    fSession.Job().Items.clear();
    emit Finished(MarkupToRichText(fTexts.Compose(ResultHeader(result))),
                  MarkupToRichText(fTexts.Compose(WarningsHeader(result.WarningCount))),
                  fWarningLines);
    // The close request comes last, after the results have been handed out.
    if (fCloseAfterRun) {
        emit CloseRequested();
    }
}

}  // namespace quillmere::shell
