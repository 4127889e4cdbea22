#pragma once

#include <csignal>
#include <set>
#include <string>

#include "cli/cli_options.h"
#include "engine/batch_runner.h"
#include "lang/messages.h"

namespace quillmere::cli {

/// The number of the signal that asked the run to stop at the next chance (SIGINT from Ctrl-C,
/// SIGTERM, SIGHUP when the terminal goes away); 0 until one arrives.
extern volatile std::sig_atomic_t gInterrupted;

/// Routes SIGINT, SIGTERM and SIGHUP to gInterrupted instead of ending the program, so that the
/// file in progress is finished and no temporary file is left.
void InstallInterruptHandler();

/// What the run shows on the terminal and how it answers the runner's questions: a progress bar
/// on a terminal (plain lines otherwise), warnings on standard error, questions asked at the
/// terminal or, without one, answered cautiously.
class TTerminalUi {
  public:
    TTerminalUi(const TQmMessages& messages, const TCliOptions& options);

    /// The runner's callbacks, bound to this object and to the runner they may cancel.
    TBatchCallbacks Callbacks(TBatchRunner& runner);
    /// Prints the warning line on standard error.
    void Warning(const TQmMessageText& line);
    /// Ends the progress display.
    void Finish();
    /// The number of images of the run, for the item lines ("[N / M]").
    void SetImageCount(std::size_t count) { fImageCount = count; }
    /// With --skip-existing: the items whose result was already there.
    int Skipped() const { return fSkipped; }
    /// Results of this run that a later item of the same run replaced (two items that compose
    /// one destination, with --overwrite all).
    int ReplacedByLater() const { return fReplacedByLater; }

  private:
    TQuestionAnswer Ask(const TQuestion& question);
    TQuestionAnswer AskOverwrite(const TQuestion& question);
    /// Shows the numbered choices and reads one; `fallback` (1-based) on an empty line, nothing
    /// on end of input or interruption.
    int Choose(const std::vector<std::string>& choices, int fallback);
    void ShowQuestion(const TQuestion& question);
    /// Without a progress bar, one line per item as its work begins: "[N / M] Image: path".
    void ShowImage(const std::string& caption);
    void ShowProgress(int percent, const std::string& countText);
    void ClearProgressLine();
    std::string Text(const TQmMessageText& text) const;

    const TQmMessages& fMessages;
    const TCliOptions& fOptions;
    bool fInteractive;
    bool fBarOnTerminal;
    bool fBarShown = false;
    std::size_t fImageNumber = 0;
    std::size_t fImageCount = 0;
    int fSkipped = 0;
    int fReplacedByLater = 0;
    /// The destinations stored so far, as the runner names them.
    std::set<std::string> fSaved;
};

}  // namespace quillmere::cli
