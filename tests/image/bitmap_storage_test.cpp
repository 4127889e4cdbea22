// Where pixels live: one aligned block, fragments, or a temporary file, and how allocation falls
// back from one to the other.
#include <gtest/gtest.h>

#include <climits>

#include "image/bitmap.h"
#include "tests/support/pixels.h"
#include "tests/support/settings_guard.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

using testing::PaintPattern;
using testing::RowBytes;

std::uint64_t gLargestBlock = 0;

bool RefuseLargeBlocks(std::uint64_t bytes) {
    return bytes <= gLargestBlock;
}

class BitmapStorage : public ::testing::Test {
  protected:
    BitmapStorage() { QmGlobalSettings().DefTempPath = fFolder.Path().string(); }

    testing::TSettingsGuard fGuard;
    testing::TTempFolder fFolder;
};

TEST_F(BitmapStorage, SmallImagesLiveInMemory) {
    TQmBitmap image(16, 16, qm24RGB);
    EXPECT_EQ(image.Location(), qmMemory);
    EXPECT_FALSE(image.Storage().IsFragmented());
    EXPECT_EQ(fFolder.EntryCount(), 0u);
}

TEST_F(BitmapStorage, ImagesAboveMinFileSizeGoToATemporaryFileThatIsDeletedWithThem) {
    std::filesystem::path file;
    {
        TQmBitmap image;
        image.SetMinFileSize(100);
        ASSERT_TRUE(image.Allocate(20, 10, qm24RGB));
        EXPECT_EQ(image.Location(), qmFile);
        file = image.Storage().FilePath();
        EXPECT_EQ(file.parent_path(), fFolder.Path());
        const std::string name = file.filename().string();
        EXPECT_EQ(name.size(), std::string("IMG-12345678.tmp").size()) << name;
        EXPECT_EQ(name.rfind("IMG-", 0), 0u) << name;
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(std::filesystem::file_size(file), 60u * 10u);

        image.FreeImage(true);
        EXPECT_FALSE(std::filesystem::exists(file)) << "freed images leave no file behind";
        ASSERT_TRUE(image.Allocate(20, 10, qm24RGB));
        file = image.Storage().FilePath();
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(fFolder.EntryCount(), 0u);
}

TEST_F(BitmapStorage, TemporaryFileIsDeletedWhenAnExceptionPasses) {
    QmGlobalSettings().DefMinFileSize = 0;
    try {
        TQmBitmap image(64, 64, qm8g);
        ASSERT_EQ(image.Location(), qmFile);
        ASSERT_EQ(fFolder.EntryCount(), 1u);
        throw std::runtime_error("batch item failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(fFolder.EntryCount(), 0u);
}

TEST_F(BitmapStorage, FileRowsKeepWhatWasWrittenThroughEarlierRows) {
    TQmBitmap onDisk;
    onDisk.SetMinFileSize(0);
    ASSERT_TRUE(onDisk.Allocate(33, 12, qm24RGB));
    ASSERT_EQ(onDisk.Location(), qmFile);
    std::uint8_t* row5 = onDisk.RowPointer(5);
    row5[0] = 0xAB;
    std::uint8_t* row6 = onDisk.RowPointer(6);
    row6[0] = 0xCD;
    EXPECT_EQ(onDisk.RowPointer(5)[0], 0xAB);
    std::uint8_t* held = onDisk.GetRow(7);
    held[1] = 0x11;
    onDisk.RowPointer(8);
    EXPECT_EQ(held[1], 0x11) << "GetRow keeps its row until FreeRow";
    onDisk.FreeRow(7);

    PaintPattern(onDisk, 3);
    TQmBitmap inMemory(33, 12, qm24RGB);
    PaintPattern(inMemory, 3);
    EXPECT_EQ(onDisk.GetHash(qmhaMD5), inMemory.GetHash(qmhaMD5));

    TQmBitmap copy;
    copy.SetMinFileSize(0);
    copy.Assign(onDisk);
    EXPECT_EQ(copy.Location(), qmFile);
    EXPECT_EQ(copy.GetHash(qmhaMD5), inMemory.GetHash(qmhaMD5));
}

TEST_F(BitmapStorage, AlphaChannelIsStoredWhereItsImageIs) {
    TQmBitmap image;
    image.SetMinFileSize(0);
    ASSERT_TRUE(image.Allocate(10, 10, qm24RGB));
    EXPECT_EQ(image.AlphaChannel().Location(), qmFile);
    EXPECT_EQ(TQmBitmap(10, 10, qm24RGB).AlphaChannel().Location(), qmMemory);
}

TEST_F(BitmapStorage, FragmentsStandInWhenOneBlockCannotBeHad) {
    // 4 fragments of 250 rows x 40,000 bytes: 10 MB each, the whole image 40 MB.
    gLargestBlock = 250 * 40000;
    SetAllocationGate(RefuseLargeBlocks);
    TQmBitmap fragmented(10000, 1000, qm32RGB);
    ASSERT_FALSE(fragmented.IsEmpty());
    EXPECT_EQ(fragmented.Location(), qmMemory);
    ASSERT_TRUE(fragmented.Storage().IsFragmented());
    EXPECT_EQ(fragmented.Storage().FragmentsCount(), 4);
    PaintPattern(fragmented);
    SetAllocationGate(nullptr);

    TQmBitmap contiguous(10000, 1000, qm32RGB);
    PaintPattern(contiguous);
    EXPECT_EQ(RowBytes(fragmented, 999), RowBytes(contiguous, 999));
    EXPECT_EQ(fragmented.GetHash(qmhaMD5), contiguous.GetHash(qmhaMD5));
}

TEST_F(BitmapStorage, SmallFragmentsAreNotTriedBeyondFourAndTheFileTakesOver) {
    gLargestBlock = 0;
    SetAllocationGate(RefuseLargeBlocks);
    TQmBitmap image(100, 100, qm24RGB);
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(image.Location(), qmFile);
    EXPECT_EQ(fFolder.EntryCount(), 1u);
}

TEST_F(BitmapStorage, WhenNeitherMemoryNorAFileCanBeHadAllocateFails) {
    gLargestBlock = 0;
    SetAllocationGate(RefuseLargeBlocks);
    QmGlobalSettings().DefTempPath = (fFolder.Path() / "missing").string();
    TQmBitmap image(4, 4, qm8g);
    EXPECT_FALSE(image.Allocate(100, 100, qm24RGB));
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(image.Width(), 0);

    QmGlobalSettings().DefTempPath = fFolder.Path().string();
    QmGlobalSettings().AutoLocateOnDisk = false;
    EXPECT_FALSE(image.Allocate(100, 100, qm24RGB)) << "the file fallback may be switched off";
}

TEST_F(BitmapStorage, AnAbsurdSizeFailsCleanly) {
    // 268 MB rows x 2^31 rows: more than any disk or memory here, but no 64-bit overflow.
    TQmBitmap image;
    EXPECT_FALSE(image.Allocate(INT32_MAX, INT32_MAX, qm1g));
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_EQ(fFolder.EntryCount(), 0u);
}

}  // namespace
}  // namespace quillmere
