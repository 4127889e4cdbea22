// Damaged files of every format the readers take: the corpus files with seeded byte changes and
// cut short. What a read of such a file answers is free; it must come back, without a crash or a
// hang, and (in the sanitizer build) without touching memory it does not own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "io/image_io.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

const fs::path Corpus = fs::path(QM_SHARED_DIR) / "corpus";

/// Per file: this many copies with a few bytes changed, and one cut short.
constexpr int ChangedCopies = 3;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

/// Changes one to eight bytes; half of the changes fall into the first 512 bytes, where the
/// headers and directories that steer a reader lie.
std::vector<std::uint8_t> Changed(std::vector<std::uint8_t> bytes, std::mt19937& random) {
    const int changes = std::uniform_int_distribution<int>(1, 8)(random);
    for (int i = 0; i < changes; ++i) {
        const std::size_t span =
            random() % 2 == 0 ? std::min<std::size_t>(bytes.size(), 512) : bytes.size();
        bytes[random() % span] = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

std::vector<std::uint8_t> CutShort(std::vector<std::uint8_t> bytes, std::mt19937& random) {
    bytes.resize(random() % bytes.size());
    return bytes;
}

/// Reads the file through the dispatcher as a batch does: type by extension, then by content.
void ReadAnyway(const fs::path& path) {
    TQmBitmap image;
    TImageIO io = TImageIO::CreateFromBitmap(image);
    io.LoadFromFile(path.string(), true);
}

/// Reads every file of a corpus folder in damaged copies.
void ReadDamagedCopies(const char* format) {
    const fs::path folder = Corpus / format;
    if (!fs::exists(folder)) {
        GTEST_SKIP() << "corpus folder not found: " << folder;
    }
    testing::TTempFolder temp;
    int read = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::vector<std::uint8_t> original = ReadBytes(entry.path());
        if (original.empty()) {
            continue;
        }
        // Seeded by the file's name, so a failing copy can be made again.
        const std::string name = entry.path().filename().string();
        std::seed_seq seed(name.begin(), name.end());
        std::mt19937 random(seed);
        const fs::path damaged = temp.Path() / ("damaged" + entry.path().extension().string());
        for (int copy = 0; copy <= ChangedCopies; ++copy) {
            WriteBytes(damaged, copy < ChangedCopies ? Changed(original, random)
                                                     : CutShort(original, random));
            SCOPED_TRACE(name + " copy " + std::to_string(copy));
            ReadAnyway(damaged);
            ++read;
        }
    }
    EXPECT_GT(read, 0);
}

TEST(DamagedInput, Bmp) {
    ReadDamagedCopies("bmp");
}
TEST(DamagedInput, Gif) {
    ReadDamagedCopies("gif");
}
TEST(DamagedInput, Icon) {
    ReadDamagedCopies("ico");
}
TEST(DamagedInput, Jpeg) {
    ReadDamagedCopies("jpeg");
}
TEST(DamagedInput, Pcx) {
    ReadDamagedCopies("pcx");
}
TEST(DamagedInput, Png) {
    ReadDamagedCopies("png");
}
TEST(DamagedInput, Psd) {
    ReadDamagedCopies("psd");
}
TEST(DamagedInput, Tiff) {
    ReadDamagedCopies("tiff");
}
TEST(DamagedInput, WebP) {
    ReadDamagedCopies("webp");
}

}  // namespace
}  // namespace quillmere
