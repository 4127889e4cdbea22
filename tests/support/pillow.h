#pragma once

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/bitmap.h"

namespace quillmere::testing {

/// Runs a Python snippet with Pillow on `path` and answers what it printed; nothing when
/// python3 or Pillow is missing or the snippet failed. The snippet sees the path as `path`.
inline bool RunPillow(const std::string& snippet, const std::filesystem::path& path,
                      std::string& output) {
    const std::string script = "import sys\nfrom PIL import Image\npath = sys.argv[1]\n" + snippet;
    const std::filesystem::path scriptFile = std::filesystem::temp_directory_path() /
                                             ("qm-pillow-" + std::to_string(::getpid()) + ".py");
    if (std::FILE* file = std::fopen(scriptFile.c_str(), "w")) {
        std::fputs(script.c_str(), file);
        std::fclose(file);
    }
    const std::string command = std::string(QM_PYTHON3) + " '" + scriptFile.string() + "' '" +
                                path.string() + "' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return false;
    }
    output.clear();
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    std::filesystem::remove(scriptFile);
    return status == 0;
}

inline bool PillowAvailable() {
    std::string ignored;
    return RunPillow("print(Image.__version__)", "-", ignored);
}

/// Width, height and R, G, B, A bytes of the first frame, as Pillow decodes it. 16-bit grey is
/// reduced to its high byte (Pillow would clip it), with tRNS transparency kept.
struct TPillowImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> RGBA;
};

/// Decodes every file with Pillow in one run (starting Python costs more than decoding a small
/// file) and answers the images in the same order; false when Pillow failed on any.
inline bool DecodeWithPillow(const std::vector<std::filesystem::path>& paths,
                             std::vector<TPillowImage>& images) {
    static const char* snippet = R"(
def rgba(im):
    trans = im.info.get("transparency")
    if im.mode in ("I", "I;16", "I;16B", "I;16L"):
        values = list(im.convert("I").getdata()) if im.mode != "I" else list(im.getdata())
        data = bytearray()
        for v in values:
            g = (v >> 8) & 255
            data += bytes((g, g, g, 0 if trans is not None and v == trans else 255))
        return bytes(data)
    return im.convert("RGBA").tobytes()

for name in open(path).read().splitlines():
    im = Image.open(name)
    im.load()
    data = rgba(im)
    sys.stdout.buffer.write(b"%d %d %d\n" % (im.size[0], im.size[1], len(data)))
    sys.stdout.buffer.write(data)
)";
    const std::filesystem::path list =
        std::filesystem::temp_directory_path() / ("qm-pillow-list-" + std::to_string(::getpid()));
    if (std::FILE* file = std::fopen(list.c_str(), "w")) {
        for (const auto& path : paths) {
            std::fprintf(file, "%s\n", path.c_str());
        }
        std::fclose(file);
    }
    std::string output;
    const bool ran = RunPillow(snippet, list, output);
    std::filesystem::remove(list);
    if (!ran) {
        return false;
    }
    images.clear();
    std::size_t pos = 0;
    while (pos < output.size()) {
        const std::size_t newline = output.find('\n', pos);
        TPillowImage image;
        std::size_t bytes = 0;
        if (newline == std::string::npos ||
            std::sscanf(output.c_str() + pos, "%d %d %zu", &image.Width, &image.Height, &bytes) !=
                3 ||
            output.size() - newline - 1 < bytes) {
            return false;
        }
        image.RGBA.assign(output.begin() + static_cast<std::ptrdiff_t>(newline + 1),
                          output.begin() + static_cast<std::ptrdiff_t>(newline + 1 + bytes));
        images.push_back(std::move(image));
        pos = newline + 1 + bytes;
    }
    return images.size() == paths.size();
}

inline bool DecodeWithPillow(const std::filesystem::path& path, TPillowImage& image) {
    std::vector<TPillowImage> images;
    if (!DecodeWithPillow(std::vector{path}, images)) {
        return false;
    }
    image = std::move(images.front());
    return true;
}

/// The bitmap as R, G, B, A bytes (A 255 without an alpha channel); qm24RGB, qm1g, qm8g, qm8p.
inline std::vector<std::uint8_t> BitmapRGBA(const TQmBitmap& bitmap) {
    std::vector<std::uint8_t> rgba;
    const TQmBitmap* alpha = bitmap.AlphaChannelOpt();
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        const std::uint8_t* row = bitmap.RowPointer(y);
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            std::uint8_t r = 0, g = 0, b = 0;
            switch (bitmap.PixelFormat()) {
                case qm1g:
                    r = g = b = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
                    break;
                case qm8g:
                    r = g = b = row[x];
                    break;
                case qm8p: {
                    TRGB entry;
                    bitmap.GetPaletteEntry(row[x], entry);
                    r = entry.r;
                    g = entry.g;
                    b = entry.b;
                    break;
                }
                default:
                    b = row[3 * x];
                    g = row[3 * x + 1];
                    r = row[3 * x + 2];
                    break;
            }
            rgba.insert(rgba.end(),
                        {r, g, b, alpha != nullptr ? alpha->RowPointer(y)[x] : std::uint8_t{255}});
        }
    }
    return rgba;
}

/// The largest difference of two equally long byte lists.
inline int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int worst = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
    }
    return worst;
}

}  // namespace quillmere::testing
