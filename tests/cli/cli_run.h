/*
 * TCliProcess starts the program with posix_spawn in a given folder. Standard input comes from
 * /dev/null, and standard output and error go to .stdout and .stderr in that folder. Err can be
 * read while the process runs, to watch progress. Wait reaps the process, reads both files into a
 * TCliRun and deletes them; Cli does all of this in one call. The child's environment is the given
 * entries followed by the parent's, minus LANG and any LC_ variable, so the test alone sets the
 * locale. Two processes started in one folder would share the output files.
 */
#pragma once

// Runs quillmere-cli as a process in a folder, for the end-to-end tests.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace quillmere {

struct TCliRun {
    // The exit code, or -1 when the process ended by a signal.
    int Status = -1;
    std::string Out;
    std::string Err;
};

// A file that cannot be opened yields an empty string.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/// Starts quillmere-cli in `folder` with standard input from /dev/null and the outputs in files.
class TCliProcess {
  public:
    TCliProcess(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {"LANG=en_GB.UTF-8"},
                const std::string& program = QM_CLI_PATH)
        : fOut(folder / ".stdout"), fErr(folder / ".stderr") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // File actions run in the order added, so these opens happen before the chdir, and a
        // relative folder is resolved from the test's own working directory.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, fOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, fErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // The child changes folder before exec, so relative paths in the arguments are taken from
        // the given folder.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        // The pointers point into argv's strings, which outlive the posix_spawn call.
        for (std::string& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        std::vector<std::string> env = environment;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            // rfind(prefix, 0) == 0 tests for a prefix. Dropping the inherited locale stops a
            // runner's LC_ALL from overriding the LANG passed in.
            if (entry.rfind("LANG=", 0) != 0 && entry.rfind("LC_", 0) != 0) {
                env.push_back(entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // posix_spawn does not search PATH, so program must be a path.
        posix_spawn(&fPid, program.c_str(), &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
    }

    pid_t Pid() const { return fPid; }
    std::string Err() const { return ReadAll(fErr); }

    // Blocks until the child ends. The output files are deleted so later folder listings do not
    // see them.
    TCliRun Wait() {
        TCliRun run;
        int status = 0;
        ::waitpid(fPid, &status, 0);
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.Out = ReadAll(fOut);
        run.Err = ReadAll(fErr);
        std::filesystem::remove(fOut);
        std::filesystem::remove(fErr);
        return run;
    }

  private:
    std::filesystem::path fOut;
    std::filesystem::path fErr;
    pid_t fPid = -1;
};

inline TCliRun Cli(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {"LANG=en_GB.UTF-8"}) {
    return TCliProcess(folder, arguments, environment).Wait();
}

}  // namespace quillmere
