#include "shell/crash/crash_reporter.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <typeinfo>
#include <vector>

namespace quillmere {
namespace {

// After a crash the heap, locks and stdio may be in any state, so the signal handler touches
// nothing but the fixed buffers below, arithmetic and the async-signal-safe calls (open, write,
// close, clock_gettime, backtrace_symbols_fd, sigaction, raise). Everything that needs more is
// prepared when the reporter is installed.

constexpr std::string_view ReportPrefix = "crash-";
constexpr std::string_view UnannouncedSuffix = ".new.txt";
constexpr std::string_view AnnouncedSuffix = ".txt";

/// Text in a fixed buffer, cut at its capacity; usable inside a signal handler.
template <std::size_t Capacity>
class TFixedText {
  public:
    void Append(const char* text) {
        while (*text != '\0') {
            AppendChar(*text++);
        }
    }
    void AppendChar(char c) {
        if (fLength + 1 < Capacity) {
            fData[fLength++] = c;
            fData[fLength] = '\0';
        }
    }
    /// Appends `value` in decimal, with leading zeros up to `digits` digits.
    void AppendNumber(unsigned long value, int digits = 1) {
        char reversed[24];
        int count = 0;
        do {
            reversed[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count < digits && count < static_cast<int>(sizeof reversed)) {
            reversed[count++] = '0';
        }
        while (count > 0) {
            AppendChar(reversed[--count]);
        }
    }
    const char* CStr() const { return fData; }
    std::size_t Length() const { return fLength; }

  private:
    char fData[Capacity] = {};
    std::size_t fLength = 0;
};

/// A short text that one thread sets while another thread's crash handler may read it. Each
/// character is atomic, so neither side waits for the other; a report written during a change
/// shows at worst a mix of the old and the new text.
template <std::size_t Capacity>
class TSharedText {
    static_assert(std::atomic<char>::is_always_lock_free, "a signal handler cannot take a lock");

  public:
    void Set(const char* text) {
        std::size_t length = 0;
        for (; text != nullptr && text[length] != '\0' && length + 1 < Capacity; ++length) {
            fData[length].store(text[length], std::memory_order_relaxed);
        }
        fData[length].store('\0', std::memory_order_relaxed);
    }
    bool Empty() const { return fData[0].load(std::memory_order_relaxed) == '\0'; }
    template <std::size_t N>
    void AppendTo(TFixedText<N>& out) const {
        for (std::size_t i = 0; i < Capacity; ++i) {
            const char c = fData[i].load(std::memory_order_relaxed);
            if (c == '\0') {
                break;
            }
            out.AppendChar(c);
        }
    }

  private:
    std::atomic<char> fData[Capacity] = {};
};

struct TSignalName {
    int Signal;
    const char* Name;
    const char* Meaning;
};

constexpr TSignalName FatalSignals[] = {
    {SIGSEGV, "SIGSEGV", "invalid memory access"},
    {SIGBUS, "SIGBUS", "bus error"},
    {SIGFPE, "SIGFPE", "arithmetic error"},
    {SIGILL, "SIGILL", "illegal instruction"},
    {SIGABRT, "SIGABRT", "abort"},
};

constexpr std::size_t PathCapacity = 4096;
// Room behind the folder for "/crash-YYYYMMDD-HHMMSS.uuuuuu-PID.new.txt".
constexpr std::size_t FileNameRoom = 64;

TFixedText<PathCapacity> gFolder;
TFixedText<128> gVersion;
TSharedText<128> gContext;
TSharedText<512> gException;
std::atomic_flag gReporting = ATOMIC_FLAG_INIT;
std::terminate_handler gPreviousTerminate = nullptr;
// The handler runs here, so that a stack overflow of the installing thread is reported too.
alignas(16) char gAlternateStack[64 * 1024];

/// Owns a file descriptor; closes it on every way out of the handler.
class TFileDescriptor {
  public:
    explicit TFileDescriptor(int descriptor) : fDescriptor(descriptor) {}
    ~TFileDescriptor() {
        if (fDescriptor >= 0) {
            ::close(fDescriptor);
        }
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return fDescriptor; }
    bool Valid() const { return fDescriptor >= 0; }

  private:
    int fDescriptor;
};

void WriteAll(int descriptor, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(descriptor, data, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

template <std::size_t N>
void WriteAll(int descriptor, const TFixedText<N>& text) {
    WriteAll(descriptor, text.CStr(), text.Length());
}

struct TUtcTime {
    unsigned long Year, Month, Day, Hour, Minute, Second;
};

/// The calendar date and time of seconds since 1970 (proleptic Gregorian calendar); gmtime may
/// take a lock and so cannot be used after a crash.
TUtcTime UtcTimeOf(long seconds) {
    long days = seconds / 86400;
    long secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Counted from 0000-03-01 in eras of 400 years, so that leap days fall at the end of a year.
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    const long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const long day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<unsigned long>(year),
            static_cast<unsigned long>(month),
            static_cast<unsigned long>(day),
            static_cast<unsigned long>(secondOfDay / 3600),
            static_cast<unsigned long>(secondOfDay / 60 % 60),
            static_cast<unsigned long>(secondOfDay % 60)};
}

const TSignalName* SignalNameOf(int signal) {
    for (const TSignalName& name : FatalSignals) {
        if (name.Signal == signal) {
            return &name;
        }
    }
    return nullptr;
}

/// folder/crash-YYYYMMDD-HHMMSS.uuuuuu-PID.new.txt: names sort by time (no two program runs crash
/// within the same microsecond), and the process id keeps the name unique whatever the clock.
TFixedText<PathCapacity> ReportPath(const TUtcTime& time, long microseconds) {
    TFixedText<PathCapacity> path = gFolder;
    path.AppendChar('/');
    path.Append(ReportPrefix.data());
    path.AppendNumber(time.Year, 4);
    path.AppendNumber(time.Month, 2);
    path.AppendNumber(time.Day, 2);
    path.AppendChar('-');
    path.AppendNumber(time.Hour, 2);
    path.AppendNumber(time.Minute, 2);
    path.AppendNumber(time.Second, 2);
    path.AppendChar('.');
    path.AppendNumber(static_cast<unsigned long>(microseconds), 6);
    path.AppendChar('-');
    path.AppendNumber(static_cast<unsigned long>(::getpid()));
    path.Append(UnannouncedSuffix.data());
    return path;
}

/// Everything of the report before the backtrace.
TFixedText<2048> ReportHead(int signal, const TUtcTime& time) {
    TFixedText<2048> head;
    head.Append("Quillmere crash report\nVersion: ");
    head.Append(gVersion.CStr());
    head.Append("\nTime: ");
    head.AppendNumber(time.Year, 4);
    head.AppendChar('-');
    head.AppendNumber(time.Month, 2);
    head.AppendChar('-');
    head.AppendNumber(time.Day, 2);
    head.AppendChar(' ');
    head.AppendNumber(time.Hour, 2);
    head.AppendChar(':');
    head.AppendNumber(time.Minute, 2);
    head.AppendChar(':');
    head.AppendNumber(time.Second, 2);
    head.Append(" UTC\nSignal: ");
    if (const TSignalName* name = SignalNameOf(signal)) {
        head.Append(name->Name);
        head.Append(" (");
        head.Append(name->Meaning);
        head.AppendChar(')');
    } else {
        head.AppendNumber(static_cast<unsigned long>(signal));
    }
    if (!gException.Empty()) {
        head.Append("\nException: ");
        gException.AppendTo(head);
    }
    head.Append("\nLast page: ");
    if (gContext.Empty()) {
        head.Append("(none)");
    } else {
        gContext.AppendTo(head);
    }
    head.Append("\nBacktrace:\n");
    return head;
}

void WriteReport(int signal) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const TUtcTime time = UtcTimeOf(static_cast<long>(now.tv_sec));
    const TFixedText<PathCapacity> path = ReportPath(time, now.tv_nsec / 1000);
    const TFileDescriptor file(
        ::open(path.CStr(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!file.Valid()) {
        return;
    }
    WriteAll(file.Get(), ReportHead(signal, time));
    void* frames[64];
    const int frameCount = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, frameCount, file.Get());

    // The folder, not the file: the file is renamed when the next start announces it.
    TFixedText<PathCapacity + 64> note;
    note.Append("Quillmere crashed; a report was written to the folder ");
    note.Append(gFolder.CStr());
    note.AppendChar('\n');
    WriteAll(STDERR_FILENO, note);
}

/// Lets the signal do what it would have done without the reporter (end the program, with a
/// core dump where the system keeps them): it stays blocked until the handler returns, and is
/// then delivered with the default action.
void EndWithDefaultAction(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

void HandleFatalSignal(int signal) {
    if (gReporting.test_and_set()) {
        // Another thread crashed first; its handler writes the one report and ends the process.
        for (;;) {
            ::pause();
        }
    }
    WriteReport(signal);
    EndWithDefaultAction(signal);
}

std::string CurrentExceptionTypeName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        return "unknown exception";
    }
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && readable ? readable.get() : type->name();
}

/// Keeps the type and text of the exception that is ending the program for the report that
/// the abort after it writes.
void RememberCurrentException() {
    const std::exception_ptr current = std::current_exception();
    if (!current) {
        return;
    }
    std::string text = CurrentExceptionTypeName();
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& exception) {
        text += ": ";
        text += exception.what();
    } catch (...) {
    }
    gException.Set(text.c_str());
}

[[noreturn]] void HandleTerminate() {
    RememberCurrentException();
    // The library's own handler still prints the exception on standard error, then aborts.
    if (gPreviousTerminate != nullptr) {
        gPreviousTerminate();
    }
    std::abort();
}

/// The first backtrace() loads the unwinder, which allocates; do that now and not after a crash.
void LoadUnwinder() {
    void* frame = nullptr;
    ::backtrace(&frame, 1);
}

void InstallAlternateStack() {
    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = sizeof gAlternateStack;
    ::sigaltstack(&stack, nullptr);
}

void InstallSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = HandleFatalSignal;
    // A second fatal signal while the report is written ends the program at once.
    sigemptyset(&action.sa_mask);
    for (const TSignalName& name : FatalSignals) {
        sigaddset(&action.sa_mask, name.Signal);
    }
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (const TSignalName& name : FatalSignals) {
        ::sigaction(name.Signal, &action, nullptr);
    }
}

void InstallTerminateHandler() {
    const std::terminate_handler previous = std::set_terminate(HandleTerminate);
    if (previous != HandleTerminate) {
        gPreviousTerminate = previous;
    }
}

bool IsUnannouncedReport(const std::string& name) {
    return name.starts_with(ReportPrefix) && name.ends_with(UnannouncedSuffix);
}

std::vector<std::filesystem::path> UnannouncedReports(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> reports;
    std::error_code error;
    for (auto entry = std::filesystem::directory_iterator(folder, error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::error_code typeError;
        if (entry->is_regular_file(typeError) &&
            IsUnannouncedReport(entry->path().filename().string())) {
            reports.push_back(entry->path());
        }
    }
    std::sort(reports.begin(), reports.end());
    return reports;
}

/// Renames the report to its told name; answers where the report now is.
std::filesystem::path MarkAnnounced(const std::filesystem::path& report) {
    std::string name = report.filename().string();
    name.resize(name.size() - UnannouncedSuffix.size());
    name += AnnouncedSuffix;
    const std::filesystem::path announced = report.parent_path() / name;
    std::error_code error;
    std::filesystem::rename(report, announced, error);
    // A report that cannot be marked is still worth telling, even if again at the next start.
    return error ? report : announced;
}

}  // namespace

bool InstallCrashReporter(const std::filesystem::path& folder, const std::string& version) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || folder.native().size() + FileNameRoom >= PathCapacity) {
        return false;
    }
    gFolder = {};
    gFolder.Append(folder.c_str());
    gVersion = {};
    gVersion.Append(version.c_str());
    LoadUnwinder();
    InstallAlternateStack();
    InstallSignalHandlers();
    InstallTerminateHandler();
    return true;
}

void SetCrashContext(const char* context) {
    gContext.Set(context);
}

std::optional<std::filesystem::path> PendingCrashReport(const std::filesystem::path& folder) {
    const std::vector<std::filesystem::path> reports = UnannouncedReports(folder);
    if (reports.empty()) {
        return std::nullopt;
    }
    std::filesystem::path newest;
    for (const std::filesystem::path& report : reports) {
        newest = MarkAnnounced(report);
    }
    return newest;
}

}  // namespace quillmere
