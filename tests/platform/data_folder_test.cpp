/*
 * Checks where the program looks for its data. FirstFolderHolding scans candidate folders in order
 * for a file. ProgramDataFolders lists the program's own folder before an installed one.
 * ApplicationDataFolder builds a per-user path from the XDG data variables.
 */
#include "platform/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/file_ops.h"
#include "tests/support/environment_variable.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using testing::TEnvironmentVariable;

TEST(DataFolder, FirstFolderHoldingTheFileWins) {
    const testing::TTempFolder root;
    const fs::path missing = root.Path() / "missing";
    const fs::path withFolderOfThatName = root.Path() / "a";
    const fs::path withFile = root.Path() / "b";
    const fs::path alsoWithFile = root.Path() / "c";
    // A folder named like the file must not count as holding it.
    fs::create_directories(withFolderOfThatName / "en.pdf");
    fs::create_directories(withFile);
    fs::create_directories(alsoWithFile);
    std::ofstream(withFile / "en.pdf") << "manual";
    std::ofstream(alsoWithFile / "en.pdf") << "manual";

    // Order decides: the missing and folder-only candidates are skipped, and b wins over c, which
    // also holds the file.
    const std::vector<fs::path> folders = {missing, withFolderOfThatName, withFile, alsoWithFile};
    EXPECT_EQ(FirstFolderHolding(folders, "en.pdf"), withFile);
    EXPECT_EQ(FirstFolderHolding(folders, "de.pdf"), std::nullopt);
    EXPECT_EQ(FirstFolderHolding({}, "en.pdf"), std::nullopt);
}

TEST(DataFolder, ProgramFolderComesBeforeTheInstalledOne) {
    const std::vector<fs::path> folders = ProgramDataFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], ProgramFolder());
    // Only absoluteness and the last component are checked, leaving the parent free.
    EXPECT_TRUE(folders[1].is_absolute());
    EXPECT_EQ(folders[1].filename(), "quillmere");
}

TEST(DataFolder, ApplicationDataFolderFollowsXdgDataHome) {
    const TEnvironmentVariable home("HOME", "/home/ann");
    {
        const TEnvironmentVariable dataHome("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(ApplicationDataFolder(), fs::path("/srv/data/Tervane Software/Quillmere"));
    }
    {
        // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require, and the
        // path falls back to HOME plus .local/share.
        const TEnvironmentVariable dataHome("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(ApplicationDataFolder(),
                  fs::path("/home/ann/.local/share/Tervane Software/Quillmere"));
    }
    {
        const TEnvironmentVariable dataHome("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(ApplicationDataFolder(),
                  fs::path("/home/ann/.local/share/Tervane Software/Quillmere"));
    }
}

}  // namespace
}  // namespace quillmere
