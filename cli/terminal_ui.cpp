/*
 * Shows a batch run on standard error and answers the runner's questions from the options or at
 * the terminal. The signal handler only records the signal in gInterrupted; the Progress and
 * PumpEvents callbacks turn it into a cancel request, and ReadLine gives up on it. With standard
 * error on a terminal, a redrawn progress bar is shown, and every other output clears it first.
 * Otherwise one line per image is printed. Overwrite questions are asked interactively;
 * start-check questions are settled by options and only printed with a hint.
 */
#include "cli/terminal_ui.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "lang/message_keys.h"

namespace quillmere::cli {

volatile std::sig_atomic_t gInterrupted = 0;

namespace {

// Only stores the signal number; all the handling happens where gInterrupted is polled.
extern "C" void OnInterrupt(int signal) {
    gInterrupted = signal;
}

// The number of cells between the brackets; at 50% that is 15 '#' followed by 15 '.'.
constexpr int BarWidth = 30;
// What the start checks ask for, as options; the language files may word them anew.
constexpr const char* DestinationHint =
    "Say what the results are called or where they go (--name, --prefix, --suffix, --enumerate, "
    "-f, -o), or replace the sources with --keep.";
constexpr const char* SameNameHint =
    "Number the names with --enumerate, or give every image that name anyway with "
    "--allow-same-name (each result then meets the one before it, as --overwrite says).";
constexpr const char* StartNumberHint =
    "--start takes a whole number from which every image can be numbered (at most 2147483647 "
    "for the last image).";

bool IsNotOverwrittenLine(const TQmMessageText& line) {
    const auto& parts = line.Parts();
    // An empty line is never taken for a not-overwritten notice.
    return !parts.empty() && parts.back().Key == MsgNotOverwritten;
}

/// Reads one line from standard input; nothing on end of input or when a signal interrupted
/// the read.
std::optional<std::string> ReadLine() {
    std::string line;
    char c = 0;
    for (;;) {
        // Reads the descriptor one byte at a time. Because the handlers are installed without
        // restart, a signal makes this read fail and the question is abandoned. Text after the
        // last newline is dropped at end of input.
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got <= 0 || gInterrupted) {
            return std::nullopt;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
}

}  // namespace

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a question waiting for input gives up
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

// Questions need both standard input and standard error on a terminal; the bar needs only standard
// error.
TTerminalUi::TTerminalUi(const TQmMessages& messages, const TCliOptions& options)
    : fMessages(messages),
      fOptions(options),
      fInteractive(::isatty(STDIN_FILENO) != 0 && ::isatty(STDERR_FILENO) != 0),
      fBarOnTerminal(::isatty(STDERR_FILENO) != 0) {}

std::string TTerminalUi::Text(const TQmMessageText& text) const {
    std::string plain = fMessages.ComposePlain(text);
    // Line breaks are composed as CR LF for dialogs; a terminal wants LF alone.
    plain.erase(std::remove(plain.begin(), plain.end(), '\r'), plain.end());
    return plain;
}

TBatchCallbacks TTerminalUi::Callbacks(TBatchRunner& runner) {
    TBatchCallbacks callbacks;
    callbacks.ImageCaption = [this](const TQmMessageText& caption) { ShowImage(Text(caption)); };
    callbacks.Progress = [this, &runner](int percent, const std::string& countText) {
        // Checked here too, so that the run stops right after the item that was in progress.
        if (gInterrupted) {
            runner.RequestCancel();
        }
        ShowProgress(percent, countText);
    };
    // Only turns a pending signal into a cancel request.
    callbacks.PumpEvents = [&runner] {
        if (gInterrupted) {
            runner.RequestCancel();
        }
    };
    callbacks.Question = [this](const TQuestion& question) { return Ask(question); };
    callbacks.WarningLine = [this](const TQmMessageText& line, TWarningPosition) { Warning(line); };
    // A destination name stored a second time counts as replaced by a later item. Names are
    // compared as plain strings.
    callbacks.ImageSaved = [this](const std::string& destination) {
        if (!fSaved.insert(destination).second) {
            ++fReplacedByLater;
        }
    };
    return callbacks;
}

void TTerminalUi::Warning(const TQmMessageText& line) {
    // With --skip-existing, a not-overwritten notice is the requested outcome, so it is counted
    // instead of printed.
    if (fOptions.SkipExisting && IsNotOverwrittenLine(line)) {
        ++fSkipped;  // asked for: counted in the summary, not a warning
        return;
    }
    ClearProgressLine();
    std::cerr << Text(line) << '\n';
}

void TTerminalUi::ShowImage(const std::string& caption) {
    if (caption.empty()) {
        return;  // the run clears its captions as it starts
    }
    // Counts only non-empty captions, so N in "[N / M]" advances once per image.
    ++fImageNumber;
    if (!fOptions.Quiet && !fBarOnTerminal) {
        std::cerr << '[' << fImageNumber << " / " << fImageCount << "] " << caption << '\n';
    }
}

void TTerminalUi::ShowProgress(int percent, const std::string& countText) {
    if (fOptions.Quiet) {
        return;
    }
    if (!fBarOnTerminal) {
        return;  // the item's line came before its work and its warnings
    }
    const std::string count = StripMarkup(countText);
    // Integer division rounds down: 73% gives 73 * 30 / 100 = 21 filled cells.
    const int filled = percent * BarWidth / 100;
    std::cerr << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(BarWidth - filled), '.') << "] " << percent
              << "% " << count << "\x1b[K" << std::flush;
    fBarShown = true;
}

// Erases the bar before other text is written, so that text does not run into the bar.
void TTerminalUi::ClearProgressLine() {
    if (fBarShown) {
        std::cerr << "\r\x1b[K";
        fBarShown = false;
    }
}

void TTerminalUi::Finish() {
    // Ends the bar's line with a newline, so the last bar stays visible above later output.
    if (fBarShown) {
        std::cerr << '\n';
        fBarShown = false;
    }
}

void TTerminalUi::ShowQuestion(const TQuestion& question) {
    ClearProgressLine();
    std::cerr << Text(question.Instruction) << '\n';
    // The instruction is always printed; the content and the footer are printed only when they are
    // non-empty.
    for (const TQmMessageText* part : {&question.Content, &question.Footer}) {
        const std::string text = Text(*part);
        if (!text.empty()) {
            std::cerr << text << '\n';
        }
    }
}

int TTerminalUi::Choose(const std::vector<std::string>& choices, int fallback) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // Numbers start at 1, and the fallback choice is marked with " *".
        std::cerr << "  " << i + 1 << ") " << choices[i]
                  << (static_cast<int>(i) + 1 == fallback ? " *" : "") << '\n';
    }
    for (;;) {
        std::cerr << "> " << std::flush;
        const std::optional<std::string> line = ReadLine();
        if (!line) {
            std::cerr << '\n';
            // A 0 means end of input or interruption; the newline closes the prompt line.
            return 0;
        }
        if (line->empty()) {
            return fallback;
        }
        // atoi returns 0 for text that is not a number, so the prompt repeats. A leading number
        // such as "2x" is read as 2.
        const int choice = std::atoi(line->c_str());
        if (choice >= 1 && choice <= static_cast<int>(choices.size())) {
            return choice;
        }
    }
}

TQuestionAnswer TTerminalUi::Ask(const TQuestion& question) {
    if (question.Kind == qkOverwrite) {
        return AskOverwrite(question);
    }
    // The start checks ask the window's user to press a button; here the answers are options,
    // so only the instruction is shown, with the options that settle it.
    ClearProgressLine();
    std::cerr << Text(question.Instruction) << '\n';
    if (question.Kind == qkAdjustIgnore) {
        // For the same-name check, --allow-same-name answers Ignore; otherwise the hint is printed
        // and the answer is Adjust.
        if (fOptions.AllowSameName) {
            return TQuestionAnswer{ButtonIgnore, 0};
        }
        std::cerr << fMessages.Control("CliHintSameName", SameNameHint) << '\n';
        return TQuestionAnswer{ButtonAdjust, 0};
    }
    // Any other start check is cancelled, with the hint for a bad start number or else the hint
    // for the destination options.
    const bool startNumber = question.Instruction.StartsWith(MsgBadStartInstruction);
    std::cerr << (startNumber ? fMessages.Control("CliHintStartNumber", StartNumberHint)
                              : fMessages.Control("CliHintDestination", DestinationHint))
              << '\n';
    return TQuestionAnswer{ButtonCancel, 0};
}

TQuestionAnswer TTerminalUi::AskOverwrite(const TQuestion& question) {
    // --overwrite all comes first. Then --overwrite never, or having no terminal to ask at, means
    // nothing is overwritten.
    if (fOptions.Overwrite == TOverwritePolicy::All) {
        return TQuestionAnswer{ButtonOK, OverwriteAll};
    }
    if (fOptions.Overwrite == TOverwritePolicy::Never || !fInteractive) {
        return TQuestionAnswer{ButtonOK, OverwriteNever};
    }
    ShowQuestion(question);
    const std::string radio = "TaskDialogOverwrite_RadioButtons[";
    const std::vector<std::string> choices = {
        fMessages.Control(radio + "0]", "Alle überschreiben"),
        fMessages.Control(radio + "1]", "Diese überschreiben"),
        fMessages.Control(radio + "2]", "Diese nicht überschreiben"),
        fMessages.Control(radio + "3]", "Nie überschreiben"),
        fMessages.Control("TaskDialogOverwrite_CustomButtons[1]", "Abbrechen")};
    // The radio values are taken as consecutive from OverwriteAll. A DefaultRadio of OverwriteAll
    // + 2 makes choice 3 the fallback.
    const int choice = Choose(choices, question.DefaultRadio - OverwriteAll + 1);
    // Choice 0 (no input) and choice 5 (cancel) both cancel, keeping the question's default radio.
    if (choice < 1 || choice > 4) {
        return TQuestionAnswer{ButtonCancel, question.DefaultRadio};
    }
    // Choices 1 to 4 map to OverwriteAll + 0 to OverwriteAll + 3, in the order in which they are
    // listed.
    return TQuestionAnswer{ButtonOK, OverwriteAll + choice - 1};
}

}  // namespace quillmere::cli
