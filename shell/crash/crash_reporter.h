#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillmere {

/// Makes a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or an exception that leaves
/// the program write a report into `folder` before the program ends as it would have without
/// the reporter. The report holds the time, `version`, the signal, the exception's text where
/// there is one, a backtrace and the crash context. Everything the handler needs is prepared
/// here, because after a crash only a few system calls are safe. Call once, early in main.
/// Creates `folder` when it is missing; false when that fails or its path is too long, and
/// nothing is installed then. A stack overflow is reported only on the calling thread.
bool InstallCrashReporter(const std::filesystem::path& folder, const std::string& version);

/// Names what the program shows (its page), for the report of a crash that follows; texts
/// longer than 127 bytes are cut. Safe to call at any time, also before InstallCrashReporter.
void SetCrashContext(const char* context);

/// The report in `folder` that no earlier call has told of, marked as told, so that a crash is
/// announced once. With several, the newest, and the older ones are marked too. Nothing when
/// there is none or the folder cannot be read.
std::optional<std::filesystem::path> PendingCrashReport(const std::filesystem::path& folder);

}  // namespace quillmere
