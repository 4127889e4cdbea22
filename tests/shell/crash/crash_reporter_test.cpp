#include "shell/crash/crash_reporter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/temp_folder.h"

// Outside the anonymous namespace: the program exports the symbol, so the report's backtrace
// can name it.
namespace quillmere::crash_test {

// The undefined-behaviour sanitizer would stop the child at the null store before the fault.
[[gnu::noinline, gnu::no_sanitize("null")]] void CrashByNullWrite() {
    // A volatile write through a pointer the compiler cannot see to be null: it may neither drop
    // the write nor put a trap instruction in its place.
    volatile int* volatile target = nullptr;
    *target = 1;
}

// Volatile, so the compiler sees no endless recursion and keeps every frame.
volatile bool gDeeper = true;

[[gnu::noinline]] int OverflowTheStack(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return (gDeeper ? OverflowTheStack(depth + 1) : 0) + frame[0];
}

}  // namespace quillmere::crash_test

namespace quillmere {
namespace {

namespace fs = std::filesystem;

/// Runs `crash` in a child process with the reporter installed into `folder`; answers the
/// child's wait status.
int RunCrashingChild(const fs::path& folder, const char* page, const std::function<void()>& crash) {
    const pid_t child = ::fork();
    if (child == 0) {
        // No core file for an intended crash, and the child's diagnostics stay out of the log.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDERR_FILENO);
        if (!InstallCrashReporter(folder, "9.8.7")) {
            ::_exit(3);
        }
        SetCrashContext(page);
        crash();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream stream(file);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

/// The date part "YYYY-MM-DD" of a file's modification time, in UTC.
std::string ModificationDate(const fs::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    tm date{};
    ::gmtime_r(&info.st_mtime, &date);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &date);
    return text;
}

TEST(CrashReporter, NullWriteLeavesAReportWithSignalPageAndBacktrace) {
    const testing::TTempFolder folder;
    const int status =
        RunCrashingChild(folder.Path() / "reports", "results page", crash_test::CrashByNullWrite);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the program still ends by the signal, not " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const std::optional<fs::path> report = PendingCrashReport(folder.Path() / "reports");
    ASSERT_TRUE(report.has_value());
    const std::string text = ReadFile(*report);
    EXPECT_NE(text.find("Version: 9.8.7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Time: " + ModificationDate(*report) + " "), std::string::npos) << text;
    EXPECT_NE(text.find("Signal: SIGSEGV"), std::string::npos) << text;
    EXPECT_NE(text.find("Last page: results page\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Exception:"), std::string::npos) << text;
    const std::size_t backtrace = text.find("Backtrace:\n");
    ASSERT_NE(backtrace, std::string::npos) << text;
    EXPECT_NE(text.find("CrashByNullWrite", backtrace), std::string::npos) << text;
}

TEST(CrashReporter, StackOverflowIsReported) {
    // The handler cannot run on the exhausted stack; this needs the reporter's own one.
    const testing::TTempFolder folder;
    const int status =
        RunCrashingChild(folder.Path(), "actions", [] { crash_test::OverflowTheStack(0); });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const std::optional<fs::path> report = PendingCrashReport(folder.Path());
    ASSERT_TRUE(report.has_value());
    const std::string text = ReadFile(*report);
    EXPECT_NE(text.find("Signal: SIGSEGV"), std::string::npos) << text;
    EXPECT_NE(text.find("OverflowTheStack"), std::string::npos) << text;
}

TEST(CrashReporter, AbortIsReported) {
    const testing::TTempFolder folder;
    const int status = RunCrashingChild(folder.Path(), "actions", [] { std::abort(); });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);

    const std::optional<fs::path> report = PendingCrashReport(folder.Path());
    ASSERT_TRUE(report.has_value());
    const std::string text = ReadFile(*report);
    EXPECT_NE(text.find("Signal: SIGABRT"), std::string::npos) << text;
    EXPECT_NE(text.find("Last page: actions\n"), std::string::npos) << text;
}

TEST(CrashReporter, SignalSentByRaiseStillEndsTheProgram) {
    // Unlike a faulting instruction, a sent signal does not come back when the handler returns:
    // the reporter itself has to deliver it again.
    const testing::TTempFolder folder;
    const int status = RunCrashingChild(folder.Path(), "folder import", [] { ::raise(SIGFPE); });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGFPE);

    const std::optional<fs::path> report = PendingCrashReport(folder.Path());
    ASSERT_TRUE(report.has_value());
    EXPECT_NE(ReadFile(*report).find("Signal: SIGFPE"), std::string::npos);
}

TEST(CrashReporter, EscapingExceptionIsReportedWithItsTypeAndText) {
    const testing::TTempFolder folder;
    // An exception that leaves a thread's function ends the program.
    const int status = RunCrashingChild(folder.Path(), "processing", [] {
        std::thread([] { throw std::runtime_error("disk on fire"); }).join();
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);

    const std::optional<fs::path> report = PendingCrashReport(folder.Path());
    ASSERT_TRUE(report.has_value());
    const std::string text = ReadFile(*report);
    EXPECT_NE(text.find("Exception: std::runtime_error: disk on fire\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Backtrace:\n"), std::string::npos) << text;
}

TEST(CrashReporter, PendingReportIsToldOnceNewestFirst) {
    const testing::TTempFolder folder;
    EXPECT_EQ(PendingCrashReport(folder.Path() / "never made"), std::nullopt);
    EXPECT_EQ(PendingCrashReport(folder.Path()), std::nullopt);

    RunCrashingChild(folder.Path(), "first", [] { std::abort(); });
    RunCrashingChild(folder.Path(), "second", [] { std::abort(); });
    ASSERT_EQ(folder.EntryCount(), 2u);

    const std::optional<fs::path> report = PendingCrashReport(folder.Path());
    ASSERT_TRUE(report.has_value());
    EXPECT_NE(ReadFile(*report).find("Last page: second\n"), std::string::npos);
    EXPECT_EQ(PendingCrashReport(folder.Path()), std::nullopt) << "told once";
    EXPECT_EQ(PendingCrashReport(folder.Path()), std::nullopt);
    EXPECT_TRUE(fs::exists(*report)) << "the told path stays valid";
    EXPECT_EQ(folder.EntryCount(), 2u) << "the older report is kept, marked as told";
}

}  // namespace
}  // namespace quillmere
