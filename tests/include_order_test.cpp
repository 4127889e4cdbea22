// The layers as the README draws them, checked on every #include of the core and of the window:
// a folder includes itself and the layers below it, never a layer beside or above it. A header
// that includes upwards fails here even where no target links upwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace quillmere {
namespace {

namespace fs = std::filesystem;

/// The layer of each top folder of the core: platform < image, lang < io, ops < paste <
/// engine < cli, shell.
const std::map<std::string, int> Layers = {
    {"platform", 0}, {"image", 1},  {"lang", 1}, {"io", 2},    {"ops", 2},
    {"paste", 3},    {"engine", 4}, {"cli", 5},  {"shell", 5},
};

/// Folders of the repository that hold no part of the core (and build folders, build-*).
const std::vector<std::string> NotCore = {"tests", "bench", "fuzz", "data"};

bool IsSource(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".in";
}

/// Every "folder/..." that a source file includes, with its line number.
std::vector<std::pair<int, std::string>> IncludedFolders(const fs::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*"([^"/]+)/)");
    std::vector<std::pair<int, std::string>> folders;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (std::regex_search(line, match, include)) {
            folders.emplace_back(number, match[1]);
        }
    }
    return folders;
}

TEST(IncludeOrder, EveryIncludeOfTheCoreFollowsTheLayers) {
    const fs::path root = QM_SOURCE_DIR;
    std::vector<std::string> violations;
    int files = 0;
    for (const auto& [folder, layer] : Layers) {
        if (!fs::is_directory(root / folder)) {
            continue;  // the window's folder comes later
        }
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file() || !IsSource(entry.path())) {
                continue;
            }
            ++files;
            for (const auto& [line, included] : IncludedFolders(entry.path())) {
                const auto target = Layers.find(included);
                const bool allowed =
                    included == folder || (target != Layers.end() && target->second < layer);
                if (!allowed) {
                    violations.push_back(fs::relative(entry.path(), root).string() + ":" +
                                         std::to_string(line) + " includes " + included + "/");
                }
            }
        }
    }
    EXPECT_GT(files, 100);
    std::string list;
    for (const std::string& violation : violations) {
        list += "\n  " + violation;
    }
    EXPECT_TRUE(violations.empty()) << violations.size() << " includes against the layers:" << list;
}

/// The window's own layers, by the folder under shell/ ("" for the main window's files in
/// shell/ itself), with the core folders each may include. The models and the crash reporter
/// know nothing else of the window; the widgets are controls that know no core, and the bridge
/// adapts the core's services to Qt, neither knowing the other; the presenters hold the pages'
/// logic on top of the bridge; the pages put widgets together and edit the job through the
/// engine's types; the main window joins them all.
struct TWindowLayer {
    int Layer;
    std::vector<std::string> Core;
};
const std::vector<std::string> AllOfTheCore = {"platform", "image", "lang",  "io",
                                               "ops",      "paste", "engine"};
const std::map<std::string, TWindowLayer> WindowLayers = {
    {"models", {0, {}}},           {"crash", {0, {}}},
    {"manual", {0, {}}},           {"widgets", {1, {}}},
    {"bridge", {1, AllOfTheCore}}, {"presenters", {2, {"engine"}}},
    {"pages", {3, {"engine"}}},    {"", {4, AllOfTheCore}},
};

/// The window layer of a path below shell/: its first folder, or "" for a file of shell/.
std::string WindowLayerOf(const fs::path& belowShell) {
    const fs::path first = *belowShell.begin();
    return first == belowShell.filename() ? std::string() : first.string();
}

/// Every window folder ("models", ..., "" for shell/ itself) a source file includes, and every
/// core folder, with its line number.
struct TWindowIncludes {
    std::vector<std::pair<int, std::string>> Window;
    std::vector<std::pair<int, std::string>> Core;
};
TWindowIncludes WindowIncludesOf(const fs::path& file) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    TWindowIncludes includes;
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, include)) {
            continue;
        }
        const fs::path included = std::string(match[1]);
        const std::string top = included.begin()->string();
        if (top == "shell") {
            includes.Window.emplace_back(number,
                                         WindowLayerOf(included.lexically_relative("shell")));
        } else if (std::find(AllOfTheCore.begin(), AllOfTheCore.end(), top) != AllOfTheCore.end()) {
            includes.Core.emplace_back(number, top);
        }
    }
    return includes;
}

TEST(IncludeOrder, EveryIncludeInsideTheWindowFollowsItsLayers) {
    const fs::path root = QM_SOURCE_DIR;
    std::vector<std::string> violations;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root / "shell")) {
        if (!entry.is_regular_file() || !IsSource(entry.path())) {
            continue;
        }
        ++files;
        const std::string name = fs::relative(entry.path(), root).string();
        const auto own =
            WindowLayers.find(WindowLayerOf(entry.path().lexically_relative(root / "shell")));
        if (own == WindowLayers.end()) {
            violations.push_back(name + " lies in a folder of the window that has no layer");
            continue;
        }
        const TWindowIncludes includes = WindowIncludesOf(entry.path());
        for (const auto& [line, included] : includes.Window) {
            const auto target = WindowLayers.find(included);
            const bool allowed =
                included == own->first ||
                (target != WindowLayers.end() && target->second.Layer < own->second.Layer);
            if (!allowed) {
                violations.push_back(name + ":" + std::to_string(line) + " includes shell/" +
                                     included + (included.empty() ? "" : "/"));
            }
        }
        const std::vector<std::string>& core = own->second.Core;
        for (const auto& [line, included] : includes.Core) {
            if (std::find(core.begin(), core.end(), included) == core.end()) {
                violations.push_back(name + ":" + std::to_string(line) + " includes the core's " +
                                     included + "/");
            }
        }
    }
    EXPECT_GT(files, 50);
    std::string list;
    for (const std::string& violation : violations) {
        list += "\n  " + violation;
    }
    EXPECT_TRUE(violations.empty())
        << violations.size() << " includes against the window's layers:" << list;
}

TEST(IncludeOrder, EveryFolderWithSourcesHasALayer) {
    const fs::path root = QM_SOURCE_DIR;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.starts_with(".") || name.starts_with("build") ||
            Layers.contains(name) ||
            std::find(NotCore.begin(), NotCore.end(), name) != NotCore.end()) {
            continue;
        }
        for (const auto& file : fs::recursive_directory_iterator(entry.path())) {
            EXPECT_FALSE(file.is_regular_file() && IsSource(file.path()))
                << name << "/ holds sources but no layer: " << file.path();
        }
    }
}

}  // namespace
}  // namespace quillmere
