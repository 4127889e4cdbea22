/*
 * Only checks that the folder ProgramFolder reports exists on disk.
 */
#include "platform/file_ops.h"

#include <gtest/gtest.h>

#include <filesystem>


namespace quillmere {
namespace {

namespace fs = std::filesystem;

TEST(FileOps, ProgramFolderExists) {
    EXPECT_TRUE(fs::exists(ProgramFolder()));
}

}  // namespace
}  // namespace quillmere
