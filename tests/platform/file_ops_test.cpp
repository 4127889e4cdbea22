#include "platform/file_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

TEST(FileOps, MoveReplacesAndSizes) {
    const testing::TTempFolder folder;
    const fs::path from = folder.Path() / "from";
    const fs::path to = folder.Path() / "to";
    std::ofstream(from) << "new";
    std::ofstream(to) << "old content";
    EXPECT_EQ(FileSizeOf(from), 3);
    EXPECT_TRUE(MoveFileReplacing(from, to));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(FileSizeOf(to), 3);
    EXPECT_FALSE(MoveFileReplacing(from, to)) << "nothing to move";
    EXPECT_EQ(FileSizeOf(folder.Path() / "none"), -1);
    EXPECT_EQ(FileSizeOf(folder.Path()), -1) << "a folder is not a file";
    EXPECT_TRUE(fs::exists(ProgramFolder()));
}

TEST(FileOps, ReplacedFileKeepsItsPermissions) {
    const testing::TTempFolder folder;
    const fs::path from = folder.Path() / "from";
    const fs::path to = folder.Path() / "to";
    std::ofstream(from) << "new";
    std::ofstream(to) << "old";
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(from, fs::perms::all);
    ASSERT_TRUE(MoveFileReplacing(from, to));
    EXPECT_EQ(fs::status(to).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace quillmere
