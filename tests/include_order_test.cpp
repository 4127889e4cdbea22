// The layers as the README draws them, checked on every #include of the core: a folder includes
// itself and the layers below it, never a layer beside or above it. A header that includes
// upwards fails here even where no target links upwards.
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
