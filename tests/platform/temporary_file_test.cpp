/*
 * Checks TTemporaryFile, which holds data for a destination until MoveTo puts it in place. Each
 * parameterised test runs once asking for an unnamed file and once for a named one. The file is
 * written through WritePath and moved with or without leave to replace. It is removed on
 * destruction if it was never moved. Existing entries, dangling links included, block a move
 * unless replacing is allowed.
 */
#include "platform/temporary_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/error.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// The stream closes at the end of the statement, so Size and MoveTo see all the bytes.
void WriteThrough(const TTemporaryFile& temporary, const std::string& text) {
    std::ofstream(temporary.WritePath(), std::ios::binary) << text;
}

/// Every test runs with both kinds of temporary file: the unnamed one where the file system
/// has it, and the named one that other file systems get.
class TTemporaryFileTest : public ::testing::TestWithParam<bool> {
  protected:
    fs::path Path(const std::string& name) const { return fFolder.Path() / name; }
    testing::TTempFolder fFolder;
};

TEST_P(TTemporaryFileTest, MovesIntoPlaceAndLeavesNothingElse) {
    const std::string destination = Path("photo.png");
    {
        TTemporaryFile temporary(destination, GetParam());
        // The expected count follows IsAnonymous, not the parameter, so the test holds where
        // unnamed files are unavailable.
        EXPECT_EQ(fFolder.EntryCount(), temporary.IsAnonymous() ? 0U : 1U)
            << "an unnamed file shows in no folder, so a killed run leaves nothing";
        WriteThrough(temporary, "image");
        EXPECT_EQ(temporary.Size(), 5);
        // false forbids replacing; the move succeeds because photo.png does not exist yet.
        ASSERT_EQ(temporary.MoveTo(destination, false), moMoved);
    }
    EXPECT_EQ(testing::FileText(destination), "image");
    EXPECT_EQ(fFolder.EntryCount(), 1U);
    {
        const TTemporaryFile abandoned(destination, GetParam());
        WriteThrough(abandoned, "half");
    }
    EXPECT_EQ(fFolder.EntryCount(), 1U) << "a file never moved into place is removed";
    EXPECT_EQ(testing::FileText(destination), "image");
}

TEST_P(TTemporaryFileTest, ExistingEntryIsReplacedOnlyWhenAllowedAndNeverFollowed) {
    const fs::path victim = Path("victim.txt");
    std::ofstream(victim) << "victim";
    const std::string linked = Path("linked.png");
    const std::string dangling = Path("dangling.png");
    fs::create_symlink(victim, linked);
    fs::create_symlink(Path("nowhere"), dangling);
    // Both a link to a real file and a link to nowhere count as an existing destination.
    for (const std::string& destination : {linked, dangling}) {
        TTemporaryFile temporary(destination, GetParam());
        WriteThrough(temporary, "image");
        // A refused move leaves the temporary usable, so the same object then moves with replacing
        // allowed.
        EXPECT_EQ(temporary.MoveTo(destination, false), moDestinationExists) << destination;
        EXPECT_TRUE(fs::is_symlink(destination)) << destination;
        ASSERT_EQ(temporary.MoveTo(destination, true), moMoved) << destination;
        EXPECT_FALSE(fs::is_symlink(destination)) << destination;
        EXPECT_EQ(testing::FileText(destination), "image") << destination;
    }
    // The link's target keeps its text and the dangling link's target is never created, so
    // replacing swapped out the link itself.
    EXPECT_EQ(testing::FileText(victim), "victim");
    EXPECT_FALSE(fs::exists(Path("nowhere")));
    EXPECT_EQ(fFolder.EntryCount(), 3U);
}

TEST_P(TTemporaryFileTest, ReplacedFileKeepsItsPermissions) {
    const std::string destination = Path("photo.png");
    std::ofstream(destination) << "old";
    // Permissions are narrowed to owner read and write; MoveTo must carry them over to the new
    // content.
    fs::permissions(destination, fs::perms::owner_read | fs::perms::owner_write);
    TTemporaryFile temporary(destination, GetParam());
    WriteThrough(temporary, "new");
    ASSERT_EQ(temporary.MoveTo(destination, true), moMoved);
    EXPECT_EQ(fs::status(destination).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(testing::FileText(destination), "new");
}

TEST_P(TTemporaryFileTest, FolderThatTakesNoFileRaises) {
    try {
        const TTemporaryFile temporary(Path("missing/photo.png"), GetParam());
        FAIL() << "created in a missing folder";
    } catch (const EQmError& error) {
        // rfind from position 0 is a prefix test: the message must start with the quoted text.
        EXPECT_EQ(std::string(error.what()).rfind("Cannot create file \"", 0), 0U) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TTemporaryFileTest, ::testing::Values(true, false),
                         [](const auto& kind) { return kind.param ? "Unnamed" : "Named"; });

// A name in the folder can be swapped for a link by anyone who can write there; the writer
// still reaches the file that was created, and a swapped name is not moved into place.
TEST(TemporaryFile, SwappedNameRedirectsNothing) {
    const testing::TTempFolder folder;
    const fs::path victim = folder.Path() / "victim.txt";
    std::ofstream(victim) << "victim";
    const std::string destination = folder.Path() / "photo.png";
    // false asks for a named file, since the test needs a name in the folder to swap.
    TTemporaryFile temporary(destination, false);
    ASSERT_FALSE(temporary.IsAnonymous());
    const fs::path named = temporary.ShownPath();
    // Named files take the destination's stem after a ~$ prefix, here photo.
    EXPECT_EQ(named.filename().string().rfind("~$photo-", 0), 0U) << named;
    fs::remove(named);
    fs::create_symlink(victim, named);
    WriteThrough(temporary, "image");
    // Replacing is allowed, yet the move fails, so the refusal does not depend on that flag.
    EXPECT_EQ(temporary.MoveTo(destination, true), moFailed);
    EXPECT_EQ(testing::FileText(victim), "victim");
    EXPECT_FALSE(fs::exists(destination));
}

TEST(TemporaryFile, NoEntryIsNotAnEntry) {
    const testing::TTempFolder folder;
    EXPECT_FALSE(EntryExists(folder.Path() / "none"));
    fs::create_symlink(folder.Path() / "none", folder.Path() / "link");
    // A dangling link counts as an entry here, unlike fs::exists, which follows links and reports
    // false for it.
    EXPECT_TRUE(EntryExists(folder.Path() / "link"));
}

}  // namespace
}  // namespace quillmere
