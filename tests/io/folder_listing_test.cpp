// The folder listing shared by the window's folder import and the command line's folder inputs.
#include "io/folder_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// Maps a comparison result to -1, 0 or 1, so any negative or positive value from NaturalCompare
// matches the table.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

// Digit runs compare by value and leading zeros are ignored ("a007" equals "a7"). Runs too long
// for 64 bits still order correctly, case folds for non-ASCII letters too, and bytes that form no
// UTF-8 character still get an order.
TEST(NaturalCompare, CountsDigitRunsAndFoldsLetterCase) {
    const struct {
        const char* A;
        const char* B;
        int Order;
    } cases[] = {
        {"img2", "img10", -1},     {"img10", "img2", 1},
        {"Img1", "img2", -1},      {"IMG", "img", 0},
        {"a007", "a7", 0},         {"a007", "a8", -1},
        {"a0", "a00", 0},          {"x99999999999999999999", "x100000000000000000000", -1},
        {"a", "ab", -1},           {"", "a", -1},
        {"page 9b", "page 9a", 1}, {"Äpfel", "äpfel", 0},
        {"Ölung", "Zebra", 1},     {"ÉTÉ2", "été10", -1},
        {"Жук", "жук", 0},         {"\xff\x80", "\xff\x81", -1},
    };
    // Each pair is checked both ways, so the order must be antisymmetric.
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(NaturalCompare(c.A, c.B)), c.Order) << c.A << " / " << c.B;
        EXPECT_EQ(Sign(NaturalCompare(c.B, c.A)), -c.Order) << c.B << " / " << c.A;
    }
}

TEST(FolderListing, ReadableImagesInNaturalOrderHiddenLeftOut) {
    testing::TTempFolder folder;
    const fs::path& root = folder.Path();
    fs::create_directories(root / "sub" / "inner");
    fs::create_directories(root / ".hidden");
    for (const char* name : {"img10.jpg", "img2.PNG", "Img1.Jpg", "notes.txt", ".hidden.png",
                             "sub/b.tif", "sub/a.gif", "sub/inner/z.webp", ".hidden/x.png"}) {
        std::ofstream(root / name) << "x";
    }
    // If the deep walk followed folder links, this link back to "sub" would list sub's files
    // twice.
    fs::create_directory_symlink(root / "sub", root / "loop");

    const std::string top = root.string();
    // Without recursion only the top level counts: three images in natural, case-folded order,
    // plus notes.txt as the one other file. Names starting with a dot count as neither.
    const TFolderListing flat = ListImageFiles(top, ReadableExtensions());
    EXPECT_EQ(flat.Images,
              (std::vector<std::string>{top + "/Img1.Jpg", top + "/img2.PNG", top + "/img10.jpg"}));
    EXPECT_EQ(flat.OtherFiles, 1u);

    // The trailing slash on the root still yields single-slash paths.
    const TFolderListing deep = ListImageFiles(top + "/", ReadableExtensions(), true);
    EXPECT_EQ(deep.Images, (std::vector<std::string>{
                               top + "/Img1.Jpg", top + "/img2.PNG", top + "/img10.jpg",
                               top + "/sub/a.gif", top + "/sub/b.tif", top + "/sub/inner/z.webp"}))
        << "links to folders are not followed";

    // Extensions match regardless of case, so Img1.Jpg counts; img2.PNG and notes.txt make the two
    // other files.
    const TFolderListing jpegOnly = ListImageFiles(top, {"jpg"});
    EXPECT_EQ(jpegOnly.Images.size(), 2u);
    EXPECT_EQ(jpegOnly.OtherFiles, 2u);

    // A missing folder yields no images and one unreadable entry.
    const TFolderListing missing = ListImageFiles(top + "/gone", ReadableExtensions());
    EXPECT_TRUE(missing.Images.empty());
    ASSERT_EQ(missing.Unreadable.size(), 1u);
}

TEST(FolderListing, ReadableExtensionsAreTheDecodedFormats) {
    const std::vector<std::string> extensions = ReadableExtensions();
    for (const char* extension :
         {"jpg", "jpeg", "png", "tif", "gif", "bmp", "webp", "psd", "wmf"}) {
        EXPECT_TRUE(HasExtension(std::string("A.") + extension, extensions)) << extension;
    }
    // Only the extension of the last path part counts, and case is ignored.
    EXPECT_TRUE(HasExtension("dir.v2/PHOTO.JPG", extensions));
    EXPECT_FALSE(HasExtension("doc.pdf", extensions)) << "written, never read";
    // A bare name equal to an extension has no dot and does not match.
    EXPECT_FALSE(HasExtension("jpg", extensions));
}

}  // namespace
}  // namespace quillmere
