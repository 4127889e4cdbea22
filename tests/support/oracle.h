#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quillmere::testing {

/// An image decoded by another program: 8-bit R, G, B, top row first.
struct TDecodedImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb;
};

/// The standard output of a shell command, or nothing when it printed nothing. A decoder that
/// complains about a damaged file may still have printed what it decoded.
inline std::optional<std::string> CommandOutput(const std::string& command) {
    std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    return status == 0 || !output.empty() ? std::optional<std::string>(output) : std::nullopt;
}

inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

/// Parses binary PPM (P6, maxval 255) output.
inline std::optional<TDecodedImage> ParsePPM(const std::string& data) {
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    TDecodedImage image;
    if (!(in >> magic >> image.Width >> image.Height >> maxval) || magic != "P6" || maxval != 255) {
        return std::nullopt;
    }
    in.get();
    const auto size =
        static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 3;
    const auto offset = static_cast<std::size_t>(in.tellg());
    if (data.size() < offset + size) {
        return std::nullopt;
    }
    image.Rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(offset),
                     data.begin() + static_cast<std::ptrdiff_t>(offset + size));
    return image;
}

/// A Python interpreter that has Pillow, or empty.
inline const std::string& PillowPython() {
    static const std::string python = [] {
        for (const char* candidate : {"python3", "/usr/bin/python3"}) {
            if (CommandOutput(std::string(candidate) + " -c 'import PIL'")) {
                return std::string(candidate);
            }
        }
        return std::string();
    }();
    return python;
}

inline bool ImageMagickAvailable() {
    static const bool available = CommandOutput("convert -version").has_value();
    return available;
}

/// The file as Pillow decodes it (alpha dropped, colours as stored).
inline std::optional<TDecodedImage> DecodeWithPillow(const std::string& path) {
    if (PillowPython().empty()) {
        return std::nullopt;
    }
    const std::string script =
        "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "im.convert('RGB').save(sys.stdout.buffer, 'PPM')";
    const auto output =
        CommandOutput(PillowPython() + " -c " + ShellQuote(script) + " " + ShellQuote(path));
    return output ? ParsePPM(*output) : std::nullopt;
}

/// Decodes many files with one start of Python (each start costs a tenth of a second): file i
/// becomes `folder`/i.ppm, or nothing when Pillow cannot read it.
inline std::vector<std::optional<TDecodedImage>> DecodeAllWithPillow(
    const std::vector<std::string>& paths, const std::filesystem::path& folder) {
    std::vector<std::optional<TDecodedImage>> decoded(paths.size());
    if (PillowPython().empty() || paths.empty()) {
        return decoded;
    }
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "for i, p in enumerate(sys.argv[2:]):\n"
        "    try:\n"
        "        Image.open(p).convert('RGB').save('%s/%d.ppm' % (sys.argv[1], i), 'PPM')\n"
        "    except Exception:\n"
        "        pass\n";
    std::string command =
        PillowPython() + " -c " + ShellQuote(script) + " " + ShellQuote(folder.string());
    for (const std::string& path : paths) {
        command += " " + ShellQuote(path);
    }
    CommandOutput(command);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::ifstream file(folder / (std::to_string(i) + ".ppm"), std::ios::binary);
        if (file) {
            std::ostringstream data;
            data << file.rdbuf();
            decoded[i] = ParsePPM(data.str());
        }
    }
    return decoded;
}

/// The file as ImageMagick decodes it (alpha dropped, colours as stored).
inline std::optional<TDecodedImage> DecodeWithImageMagick(const std::string& path) {
    if (!ImageMagickAvailable()) {
        return std::nullopt;
    }
    const auto output =
        CommandOutput("convert " + ShellQuote(path + "[0]") + " -alpha off -depth 8 ppm:-");
    return output ? ParsePPM(*output) : std::nullopt;
}

}  // namespace quillmere::testing
