#pragma once

#include <stdio.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quillmere::testing {

struct TCommandResult {
    int ExitCode = -1;
    std::string Output;
};

/// Runs a shell command and gathers its standard output.
inline TCommandResult RunCommand(const std::string& command) {
    TCommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t count = 0;
    while ((count = ::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        result.Output.append(buffer, count);
    }
    const int status = ::pclose(pipe);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool HasProgram(const std::string& name) {
    return RunCommand("command -v " + name + " >/dev/null 2>&1").ExitCode == 0;
}

/// A python3 that can import Pillow, or empty. The first python3 on the path may be a user's own
/// installation without it, while the system's has it; every one on the path is tried.
inline const std::string& PythonWithPillow() {
    static const std::string found = [] {
        std::string path =
            RunCommand(
                "for p in $(which -a python3 2>/dev/null); do "
                "\"$p\" -c 'import PIL' 2>/dev/null && { echo \"$p\"; break; }; done")
                .Output;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
            path.pop_back();
        }
        return path;
    }();
    return found;
}

inline std::string Quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

inline void WriteFileBytes(const std::filesystem::path& path,
                           const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

/// Parses "ab01ff..." into bytes.
inline std::vector<std::uint8_t> FromHex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace quillmere::testing
