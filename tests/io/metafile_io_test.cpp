/*
 * Loads the shared corpus metafiles through the general image reader, TQmBitmap::Read, and checks
 * the result against the metafile module's own size rule. The width and height come from
 * MetafileImportSize applied to the header bounds, and the params must report the type, name, 300
 * dpi and a single image. A WMF under a foreign extension must still be found by its content.
 * PostScript files must be refused with no file type set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "image/bitmap.h"
#include "io/file_types.h"
#include "io/image_io.h"
#include "io/metafile/metafile.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// QM_SHARED_DIR is supplied by the build; when its corpus folders are missing, the tests skip.
const fs::path Corpus = fs::path(QM_SHARED_DIR) / "corpus";

// Returns an empty list for a missing folder, and is sorted so failures always appear in the same
// order.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(MetafileLoad, CorpusFilesLoadThroughTheDispatcherAtTheirHeaderSize) {
    const std::vector<fs::path> wmf = FilesIn(Corpus / "wmf");
    std::vector<fs::path> files = FilesIn(Corpus / "emf");
    if (wmf.empty() || files.empty()) {
        GTEST_SKIP() << "no metafiles under " << Corpus << " (QM_SHARED_DIR absent)";
    }
    files.insert(files.end(), wmf.begin(), wmf.end());
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> data(std::istreambuf_iterator<char>(in), {});
        const TQmMetafileInfo info = ReadMetafileHeader(data.data(), data.size());
        // Passing -1, -1 asks for no particular size, so the expected size comes from the header
        // bounds through the size rule.
        const TQmMetafileSize size = MetafileImportSize(info.fWidth, info.fHeight, -1, -1);

        TQmBitmap image;
        TQmIOParams params;
        ASSERT_TRUE(image.Read(path.string(), &params, true)) << path;
        EXPECT_EQ(image.Width(), size.fWidth) << path;
        EXPECT_EQ(image.Height(), size.fHeight) << path;
        EXPECT_EQ(image.PixelFormat(), qm24RGB) << path;
        EXPECT_EQ(params.FileType, path.extension() == ".wmf" ? qmftWMF : qmftEMF) << path;
        EXPECT_EQ(params.FileName, path.string()) << path;
        // A metafile is always reported at 300 dpi in both directions.
        EXPECT_EQ(params.DpiX(), 300);
        EXPECT_EQ(params.DpiY(), 300);
        EXPECT_EQ(params.ImageCount, 1);
        EXPECT_EQ(params.OriginalWidth, size.fWidth);
    }
}

TEST(MetafileLoad, RenamedMetafileIsFoundByContent) {
    const fs::path wmf = Corpus / "wmf" / "grid.wmf";
    if (!fs::exists(wmf)) {
        GTEST_SKIP() << "no " << wmf << " (QM_SHARED_DIR absent)";
    }
    // Copied under a .dat name, so only the file's content can identify it as a WMF.
    const fs::path copy = fs::temp_directory_path() / "qm-metafile-renamed.dat";
    fs::copy_file(wmf, copy, fs::copy_options::overwrite_existing);
    TQmBitmap image;
    EXPECT_TRUE(image.Read(copy.string(), nullptr, true));
    EXPECT_EQ(image.FileType(), qmftWMF);
    fs::remove(copy);
}

TEST(MetafileLoad, PostScriptFilesFailToLoad) {
    const std::vector<fs::path> files = FilesIn(Corpus / "eps");
    if (files.empty()) {
        GTEST_SKIP() << "no PostScript files under " << Corpus << " (QM_SHARED_DIR absent)";
    }
    for (const fs::path& path : files) {
        TQmBitmap image;
        TQmIOParams params;
        EXPECT_FALSE(image.Read(path.string(), &params, true)) << path;
        // When the file is refused, FileType stays qmftNone rather than naming a metafile kind.
        EXPECT_EQ(params.FileType, qmftNone) << path;
    }
}

}  // namespace
}  // namespace quillmere
