#include <gtest/gtest.h>

#include <filesystem>

#include "tests/io/codecs/tiff_strip_decoding.h"
#include "tests/support/external_tools.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

// Every stripped TIFF of the corpus compressed with LZW, PackBits or a fax code decodes with our
// coders to the rows libtiff decodes.
TEST(TiffCorpusStrips, DecodeAsLibtiffDecodesThem) {
    const std::filesystem::path folder = std::filesystem::path(QM_SHARED_DIR) / "corpus" / "tiff";
    if (!std::filesystem::is_directory(folder)) {
        GTEST_SKIP() << "no TIFF corpus in " << folder;
    }
    if (!testing::HasProgram("tiffcp")) {
        GTEST_SKIP() << "no tiffcp (package libtiff-tools)";
    }
    testing::TTempFolder temporary;
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::optional<testing::TTiffStrips> tiff =
            testing::ReadTiffStrips(testing::ReadFileBytes(entry.path()));
        if (!tiff || !testing::CanDecode(*tiff)) {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        const std::string byteOrder = tiff->BigEndian ? " -B" : " -L";
        const auto reference = testing::CopyWithTiffcp(
            entry.path(), "-c none -f msb2lsb -p contig" + byteOrder, temporary.Path());
        if (!reference || reference->Width != tiff->Width || reference->Height != tiff->Height) {
            continue;
        }
        std::vector<TQmDecodeStatus> statuses;
        const std::vector<std::uint8_t> decoded = testing::DecodeStrips(*tiff, statuses);
        EXPECT_EQ(decoded, testing::Concatenated(*reference));
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), qmdsInvalid), 0);
        ++compared;
    }
    EXPECT_GE(compared, 40);
}

}  // namespace
}  // namespace quillmere
