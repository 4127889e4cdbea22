/*
 * Compares our TIFF strip decoders against external references on real files. The corpus test
 * parses each TIFF into strips and keeps those the shared helpers can decode. It then compares our
 * concatenated rows with an uncompressed copy made by tiffcp. For one Group 3 file without
 * end-of-line codes, GhostscriptGroupThreeRows writes a small PostScript program that runs the
 * strips through Ghostscript's fax filter and returns its rows as the reference.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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
        // Files that do not parse, or that CanDecode rejects, are left out without failing.
        if (!tiff || !testing::CanDecode(*tiff)) {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        // The copy keeps the source byte order and is forced to no compression, MSB-first fill
        // order and contiguous samples, so its strips can be compared byte for byte with our
        // decoded rows.
        const std::string byteOrder = tiff->BigEndian ? " -B" : " -L";
        const auto reference = testing::CopyWithTiffcp(
            entry.path(), "-c none -f msb2lsb -p contig" + byteOrder, temporary.Path());
        // A failed copy, or one whose size differs, cannot be compared row for row.
        if (!reference || reference->Width != tiff->Width || reference->Height != tiff->Height) {
            continue;
        }
        std::vector<TQmDecodeStatus> statuses;
        const std::vector<std::uint8_t> decoded = testing::DecodeStrips(*tiff, statuses);
        EXPECT_EQ(decoded, testing::Concatenated(*reference));
        // Short data is tolerated here; only invalid strips fail.
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), qmdsInvalid), 0);
        ++compared;
    }
    // At least 40 files must be compared, so a corpus or reader change that skips most files
    // fails.
    EXPECT_GE(compared, 40);
}

/// The rows of a one-dimensional Group 3 TIFF decoded by Ghostscript's fax filter, which
/// accepts end-of-line codes without requiring them; nothing when Ghostscript fails.
std::optional<std::vector<std::uint8_t>> GhostscriptGroupThreeRows(
    const testing::TTiffStrips& tiff, const std::filesystem::path& folder) {
    // Strips are concatenated in order. Each strip's offset is the concatenated size before it is
    // appended, and the program seeks to that offset.
    std::vector<std::uint8_t> strips;
    std::ofstream program(folder / "decode.ps");
    program << "/source (" << (folder / "strips.bin").string() << ") (r) file def\n"
            << "/target (" << (folder / "rows.bin").string() << ") (w) file def\n"
            << "/row " << tiff.RowBytes() << " string def\n";
    // Strips past the image height are skipped. For each strip, SubFileDecode with a byte count
    // and an empty end string limits reading to that strip's bytes. CCITTFaxDecode with /K 0 then
    // decodes one-dimensional rows of Width pixels, and each row is read into a RowBytes string
    // and written out, RowsInStrip times.
    for (std::size_t i = 0; i < tiff.Strips.size() && i * tiff.RowsPerStrip < tiff.Height; ++i) {
        const std::uint32_t rows = tiff.RowsInStrip(i);
        program << "source " << strips.size() << " setfileposition source " << tiff.Strips[i].size()
                << " () /SubFileDecode filter << /K 0 /Columns " << tiff.Width << " /Rows " << rows
                << " /BlackIs1 true >> /CCITTFaxDecode filter " << rows
                << " { dup row readstring pop target exch writestring } repeat pop\n";
        strips.insert(strips.end(), tiff.Strips[i].begin(), tiff.Strips[i].end());
    }
    program << "target closefile\n";
    program.close();
    // The data file is written before Ghostscript runs, so the program and its input both exist
    // when it starts.
    testing::WriteFileBytes(folder / "strips.bin", strips);
    const std::string command =
        "gs -q -dNODISPLAY -dNOSAFER -dBATCH " + testing::Quoted(folder / "decode.ps") + " 2>&1";
    if (testing::RunCommand(command).ExitCode != 0) {
        return std::nullopt;
    }
    return testing::ReadFileBytes(folder / "rows.bin");
}

// Rows without end-of-line codes in a file whose compression promises them. libtiff before
// 4.5.1 finds no code and leaves every row white, so Ghostscript is the reference here.
TEST(TiffCorpusStrips, GroupThreeRowsWithoutEndOfLineCodesDecodeAsGhostscriptDecodesThem) {
    const std::filesystem::path file =
        std::filesystem::path(QM_SHARED_DIR) / "corpus" / "tiff" / "testfax3_bug54_1dnoEOL.tif";
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << "no " << file;
    }
    if (!testing::HasProgram("gs")) {
        GTEST_SKIP() << "no gs (package ghostscript)";
    }
    const std::optional<testing::TTiffStrips> tiff =
        testing::ReadTiffStrips(testing::ReadFileBytes(file));
    ASSERT_TRUE(tiff.has_value());
    ASSERT_EQ(tiff->Compression, 3);
    ASSERT_EQ(tiff->T4Options, 0u) << "one-dimensional, end-of-line codes not aligned";
    testing::TTempFolder temporary;
    const auto reference = GhostscriptGroupThreeRows(*tiff, temporary.Path());
    ASSERT_TRUE(reference.has_value());
    ASSERT_EQ(reference->size(), tiff->RowBytes() * tiff->Height);
    // With BlackIs1, a reference of all zero bytes would be a blank page, and a decoder that
    // writes no black at all would match it.
    ASSERT_NE(std::count(reference->begin(), reference->end(), 0), std::ssize(*reference))
        << "the page has text on it";
    std::vector<TQmDecodeStatus> statuses;
    EXPECT_EQ(testing::DecodeStrips(*tiff, statuses), *reference);
    // Every strip must decode complete.
    EXPECT_EQ(statuses, std::vector<TQmDecodeStatus>(statuses.size(), qmdsComplete));
}

}  // namespace
}  // namespace quillmere
