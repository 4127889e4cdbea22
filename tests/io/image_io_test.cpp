/*
 * Tests the format registry and TQmBitmap's read and write dispatch. The registry tests cover
 * extension look-ups for loading and saving and the consistency of the format records. The
 * dispatch tests cover when a file is read by content rather than by name, and how missing files,
 * failed creates and types without writers are reported; Read's third argument allows content
 * detection. The detection tests call DetectFileType on memory streams positioned at byte 3 and
 * check that the position is restored, and also on files. Files go into per-test temporary
 * folders, and the corpus test needs QM_SHARED_DIR.
 */
#include "io/image_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "image/bitmap.h"
#include "io/file_detect.h"
#include "io/format_registry.h"
#include "platform/error.h"
#include "tests/io/bmp_test_files.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Writes the raw bytes, replacing any existing file.
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A 2-pixel-wide bitmap built from raw row bytes; its content alone identifies it as type 5 in the
// dispatch tests.
std::vector<std::uint8_t> SmallBmp() {
    testing::TBmpSpec spec;
    spec.Width = 2;
    spec.Pixels = {1, 2, 3, 4, 5, 6, 0, 0};
    return testing::BuildBmp(spec);
}

TEST(FormatRegistry, ExtensionsForLoading) {
    struct TCase {
        const char* name;
        std::int32_t type;
    };
    // Look-ups ignore case, use only the last path component ("dir.bmp/file" has no extension
    // there) and accept a name that is only an extension (".png"). Unknown extensions, missing
    // extensions and .avi all give 0.
    const TCase cases[] = {
        {"a.jpe", 3},        {"a.Jpe", 3},     {"x/b.PIX", 11}, {"c.tif", 1},
        {"d.dib", 5},        {"e.nef", 20},    {"f.eps", 17},   {"g.webp", 34},
        {"h.mpeg", 23},      {"i.wmv", 22},    {"j.avi", 0},    {"k", 0},
        {"dir.bmp/file", 0}, {"l.unknown", 0}, {".png", 8},     {"m.psb", 24},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FileTypeFromExtension(c.name), c.type) << c.name;
    }
}

TEST(FormatRegistry, ExtensionsForSavingAndEntries) {
    // Saving names map separately from loading. .pdfa reaches 18, a type that cannot be read, and
    // .cr2 still gives 20, although camera raw has no writer and Write then fails.
    EXPECT_EQ(FileTypeForSaving("out.JPG"), 3);
    EXPECT_EQ(FileTypeForSaving("out.pdfa"), 18);
    EXPECT_EQ(FileTypeForSaving("out.win"), 11);
    EXPECT_EQ(FileTypeForSaving("out.rle"), 5);
    EXPECT_EQ(FileTypeForSaving("out.cr2"), 20);
    EXPECT_EQ(FileTypeForSaving("out"), 0);

    ASSERT_NE(FormatRecordOf(5), nullptr);
    EXPECT_STREQ(FormatRecordOf(5)->FullName, "Windows Bitmap");
    EXPECT_FALSE(FormatRecordOf(18)->CanRead()) << "PDF is written only";
    EXPECT_FALSE(FormatRecordOf(20)->CanWrite()) << "camera raw is read only";
    EXPECT_TRUE(FormatRecordOf(15)->Video) << "AVI is recognised, never read";
    EXPECT_TRUE(FormatRecordOf(35)->CanWrite()) << "AVIF";
    // The numbering has gaps: 30 has no record.
    EXPECT_EQ(FormatRecordOf(30), nullptr);
}

// Extension look-ups take the first record, and the registry's order is the order of content
// recognition: that only works while no extension names two formats. Stored numbers (file
// types, output indexes) must each mean one format, and every offered output must be writable.
TEST(FormatRegistry, RecordsAreConsistent) {
    std::map<std::string, std::int32_t> reading;
    std::map<std::string, std::int32_t> saving;
    std::set<std::int32_t> types;
    // Splits a ';'-separated list. emplace fails for an extension already seen, and the failure
    // message names both file types.
    const auto listInto = [](const char* list, std::int32_t type, auto& seen) {
        std::stringstream items(list);
        for (std::string extension; std::getline(items, extension, ';');) {
            const auto [at, added] = seen.emplace(extension, type);
            EXPECT_TRUE(added) << extension << " is listed by " << at->second << " and " << type;
        }
    };
    for (const TFormatRecord* format : FormatRecords()) {
        EXPECT_TRUE(types.insert(format->FileType).second) << format->FileType;
        listInto(format->Extensions, format->FileType, reading);
        // Video formats are never written, so their extensions are left out of the saving check. A
        // format without SavingExtensions saves under its loading list.
        if (!format->Video) {
            listInto(format->SavingExtensions != nullptr ? format->SavingExtensions
                                                         : format->Extensions,
                     format->FileType, saving);
        }
    }
    const auto& outputs = OutputFormatList();
    // Output indexes must equal list positions, and "x" followed by each output extension must
    // resolve back to that format's type.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_EQ(outputs[i]->OutputIndex, static_cast<std::int32_t>(i));
        EXPECT_TRUE(outputs[i]->CanWrite()) << outputs[i]->FullName;
        EXPECT_EQ(FileTypeForSaving(std::string("x") + outputs[i]->OutputExtension),
                  outputs[i]->FileType);
    }
    // The words follow the output list's order, joined with '|'.
    EXPECT_EQ(OutputFormatWords(), "pdf|gif|jpg|pcx|psd|png|eps|tif|bmp|webp|avif|jxl");
}

TEST(Dispatch, WrongExtensionIsReadByContentOnlyWhenAsked) {
    const testing::TTempFolder folder;
    const fs::path misnamed = folder.Path() / "photo.gif";
    WriteFile(misnamed, SmallBmp());

    TQmBitmap image;
    TQmIOParams params;
    // With detection allowed, the BMP content wins over the .gif name, and both the parameters and
    // the bitmap report type 5.
    EXPECT_TRUE(image.Read(misnamed.string(), &params, true));
    EXPECT_EQ(params.FileType, 5);
    EXPECT_EQ(image.FileType(), 5);
    EXPECT_EQ(image.Width(), 2);

    TQmBitmap strict;
    TQmIOParams strictParams;
    // Without detection the read fails, and both file types stay 0.
    EXPECT_FALSE(strict.Read(misnamed.string(), &strictParams, false));
    EXPECT_EQ(strictParams.FileType, 0);
    EXPECT_EQ(strict.FileType(), 0);
}

TEST(Dispatch, NameWithoutExtensionIsReadByContent) {
    const testing::TTempFolder folder;
    const fs::path bare = folder.Path() / "bare";
    WriteFile(bare, SmallBmp());
    TQmBitmap image;
    // Params may be null. A name without an extension is read only when content detection is on.
    EXPECT_TRUE(image.Read(bare.string(), nullptr, true));
    EXPECT_FALSE(TQmBitmap().Read(bare.string(), nullptr, false));
}

TEST(Dispatch, MissingAndUnreadableFiles) {
    const testing::TTempFolder folder;
    const std::string missing = (folder.Path() / "missing.bmp").string();
    TQmBitmap image;
    try {
        // A missing file with a known extension throws EQmError, with the system's reason appended
        // to the message.
        image.Read(missing, nullptr, true);
        FAIL() << "no exception";
    } catch (const EQmError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + missing + "\". No such file or directory");
    }
    // Unknown extension and unknown content: false, no exception (detection swallows its own
    // open failures).
    EXPECT_FALSE(image.Read((folder.Path() / "missing.xyz").string(), nullptr, true));
    // A known extension with unrecognisable content makes Read return false rather than throw.
    const fs::path text = folder.Path() / "notes.bmp";
    WriteFile(text, {'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(image.Read(text.string(), nullptr, true));
}

TEST(Dispatch, SavingByTypeAndByExtension) {
    const testing::TTempFolder folder;
    TQmBitmap image(3, 2, qm24RGB);
    const fs::path byExtension = folder.Path() / "out.bmp";
    // Type 0 means "choose by extension". The size is 14 (file header) + 40 (info header) + 2 rows
    // × 12, where each row's 3 × 3 = 9 colour bytes are padded to 12.
    EXPECT_TRUE(image.Write(byExtension.string(), 0, nullptr));
    EXPECT_EQ(fs::file_size(byExtension), 14u + 40 + 2 * 12);
    EXPECT_EQ(image.FileType(), 5);

    // None of these types has a writer, so Write must return false without creating the target.
    for (const std::int32_t type : {20, 33, 11, 31}) {
        const fs::path target = folder.Path() / ("out" + std::to_string(type));
        EXPECT_FALSE(image.Write(target.string(), type, nullptr)) << type;
        EXPECT_FALSE(fs::exists(target)) << "a type without writer creates no file: " << type;
    }
    // An empty name returns false, unlike a failed create, which throws.
    EXPECT_FALSE(image.Write("", 5, nullptr));
}

TEST(Dispatch, CreateFailureRaisesWithTheSystemReason) {
    TQmBitmap image(1, 1, qm24RGB);
    // The folder does not exist, so the create fails and Write throws instead of returning false.
    const std::string path = "/nonexistent-folder-of-quillmere/x.bmp";
    try {
        image.Write(path, 5, nullptr);
        FAIL() << "no exception";
    } catch (const EQmError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + path + "\". No such file or directory");
    }
}

TEST(Dispatch, WriteWithoutParametersFollowsThePixelFormat) {
    const testing::TTempFolder folder;
    TQmBitmap image(4, 4, qm8p);
    // The image's own parameters are set to values that do not match qm8p.
    image.SetParamsEnabled(true);
    image.Params()->BitsPerSample = 1;
    image.Params()->SamplesPerPixel = 3;
    ASSERT_TRUE(image.Write((folder.Path() / "p.bmp").string(), 5, nullptr));
    // With no parameters passed, Write overwrites the image's own with those of the pixel format:
    // 8 bits and 1 sample.
    EXPECT_EQ(image.Params()->BitsPerSample, 8);
    EXPECT_EQ(image.Params()->SamplesPerPixel, 1);

    // With parameters given they are obeyed as they are.
    TQmIOParams params;
    params.BitsPerSample = 4;
    params.SamplesPerPixel = 1;
    ASSERT_TRUE(image.Write((folder.Path() / "q.bmp").string(), 5, &params));
    TQmIOParams read;
    TQmBitmap loaded;
    // Reading back without detection shows that the 4 bits were written as given.
    ASSERT_TRUE(loaded.Read((folder.Path() / "q.bmp").string(), &read, false));
    EXPECT_EQ(read.BitsPerSample, 4);
}

TEST(Dispatch, ReadReturnsTheFileParametersAndAttachesAlpha) {
    const testing::TTempFolder folder;
    testing::TBmpSpec spec;
    spec.BitCount = 32;
    spec.Height = 2;
    // Eight bytes with BitCount 32 and Height 2; with BMP_HandleTransparency on, the fourth byte
    // of each pixel (10, 200) becomes alpha.
    spec.Pixels = {1, 2, 3, 10, 4, 5, 6, 200};
    const fs::path path = folder.Path() / "alpha.bmp";
    WriteFile(path, testing::BuildBmp(spec));
    TQmBitmap image;
    image.SetParamsEnabled(true);
    TQmIOParams params;
    params.BMP_HandleTransparency = true;
    // A stale value set before the read: metadata the file does not contain must be reset, so the
    // orientation returns as 1.
    params.EXIF_Orientation = 6;
    ASSERT_TRUE(image.Read(path.string(), &params, true));
    EXPECT_TRUE(image.HasAlphaChannel());
    EXPECT_EQ(params.FileName, path.string());
    EXPECT_EQ(params.SamplesPerPixel, 4);
    EXPECT_EQ(params.EXIF_Orientation, 1) << "metadata of an earlier file is forgotten";
    EXPECT_EQ(image.Params()->FileType, 5) << "the image's own parameters describe the file";
    EXPECT_EQ(image.Filename(), path.string());
}

// --- Content detection ---------------------------------------------------------------------------

std::int32_t Detect(std::vector<std::uint8_t> bytes, std::size_t padTo = 0) {
    // Zero padding lets short signatures reach the minimum length a detector needs; "BM" padded to
    // 14 versus 20 shows such a limit.
    if (bytes.size() < padTo) {
        bytes.resize(padTo, 0);
    }
    TQmMemoryStream stream(std::move(bytes));
    // Starting at 3 shows that detection reads from the stream's start whatever the position, then
    // puts the position back.
    stream.Seek(3);
    const std::int32_t type = DetectFileType(stream);
    EXPECT_EQ(stream.Position(), 3) << "the position is restored";
    return type;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

/// A little-endian TIFF with one directory of the given (tag, type, value) entries.
std::vector<std::uint8_t> Tiff(const std::vector<std::array<std::uint32_t, 3>>& entries,
                               const std::string& prefix = "II", std::uint8_t directory = 8) {
    // The prefix sets the byte order, byte 2 holds the 42 magic and byte 4 the low byte of the
    // first directory's offset. Bytes before the directory stay zero unless a test fills them.
    std::vector<std::uint8_t> bytes = Bytes(prefix);
    bytes.resize(directory, 0);
    bytes[2] = 42;
    bytes[4] = directory;
    bytes.push_back(static_cast<std::uint8_t>(entries.size()));
    bytes.push_back(0);
    for (const auto& [tag, type, value] : entries) {
        std::uint8_t entry[12] = {};
        PutLE16(entry, tag);
        PutLE16(entry + 2, type);
        // Type 1 entries hold four bytes so that the whole value field is used; other types hold
        // one value.
        PutLE32(entry + 4, type == 1 ? 4 : 1);
        PutLE32(entry + 8, value);
        bytes.insert(bytes.end(), entry, entry + 12);
    }
    // Zero padding supplies a next-directory offset of 0 and room for detectors that read past the
    // entries.
    bytes.resize(bytes.size() + 64, 0);
    return bytes;
}

TEST(Detection, Signatures) {
    EXPECT_EQ(Detect(Bytes("GIF89a"), 20), 2);
    EXPECT_EQ(Detect(Bytes("BM"), 20), 5);
    EXPECT_EQ(Detect(Bytes("BM"), 14), 0) << "too short to be a bitmap";
    // The second byte decides: 5 is accepted as type 4, and 6 is not.
    EXPECT_EQ(Detect({0x0A, 5}, 200), 4);
    EXPECT_EQ(Detect({0x0A, 6}, 200), 0);
    EXPECT_EQ(Detect({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, 40), 8);
    EXPECT_EQ(Detect(Bytes("RIFF\0\0\0\0AVI "s), 40), 15);
    EXPECT_EQ(Detect(Bytes("8BPS\0\1"s), 40), 24);
    EXPECT_EQ(Detect({0xD7, 0xCD, 0xC6, 0x9A}, 40), 9);
    std::vector<std::uint8_t> emf(100, 0);
    emf[0] = 1;
    std::copy_n(" EMF", 4, emf.begin() + 40);
    EXPECT_EQ(Detect(emf), 10);
    EXPECT_EQ(Detect({0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 40, 0, 0, 0, 22, 0, 0, 0}, 80),
              6);
    std::vector<std::uint8_t> jpeg(200, 0);
    jpeg[140] = 0xFF;
    jpeg[141] = 0xD8;
    jpeg[142] = 0xFF;
    EXPECT_EQ(Detect(jpeg), 3) << "a JPEG stream may start within the first 150 bytes";
    jpeg[140] = 0;
    // Moved to byte 160, beyond the searched window, the marker is no longer found.
    jpeg[160] = 0xFF;
    jpeg[161] = 0xD8;
    jpeg[162] = 0xFF;
    EXPECT_EQ(Detect(jpeg), 0);
    // An empty stream gives 0 rather than failing.
    EXPECT_EQ(Detect({}), 0);
}

TEST(Detection, TiffAndCameraRaw) {
    constexpr std::uint32_t Short = 3;
    constexpr std::uint32_t Byte = 1;
    // Tags 256 and 257 are ImageWidth and ImageLength, and both are required.
    EXPECT_EQ(Detect(Tiff({{256, Short, 10}, {257, Short, 10}})), 1);
    EXPECT_EQ(Detect(Tiff({{256, Short, 10}, {257, Short, 10}}, "MM")), 0)
        << "the numbers of this little-endian directory read wrongly in big-endian order";
    EXPECT_EQ(Detect(Tiff({{256, Short, 10}})), 0) << "no ImageLength";
    // A camera maker's signature ("CR" at byte 8, as in Canon files) makes a TIFF camera raw.
    auto cr2 = Tiff({{256, Short, 10}, {257, Short, 10}}, "II", 16);
    cr2[8] = 'C';
    cr2[9] = 'R';
    EXPECT_EQ(Detect(cr2), 20);
    // DNG traits: the file is neither TIFF nor camera raw by signature; detection goes on.
    EXPECT_EQ(Detect(Tiff({{256, Short, 10}, {257, Short, 10}, {50706, Byte, 0x01010000}})), 0);

    const testing::TTempFolder folder;
    const fs::path nef = folder.Path() / "shot.NEF";
    WriteFile(nef, Tiff({{256, Short, 10}, {257, Short, 10}}));
    // Path-based detection also weighs the extension, which a memory stream does not have.
    EXPECT_EQ(DetectFileType(nef.string()), 20) << "a camera raw extension turns TIFF into raw";
    // A missing file gives 0 rather than an exception.
    EXPECT_EQ(DetectFileType((folder.Path() / "none").string()), 0);
}

TEST(Detection, CorpusFilesOfEveryFormat) {
    const fs::path corpus = fs::path(QM_SHARED_DIR) / "corpus";
    if (!fs::is_directory(corpus)) {
        GTEST_SKIP() << "no corpus at " << corpus << " (QM_SHARED_DIR)";
    }
    const std::pair<const char*, std::int32_t> folders[] = {
        {"bmp", 5}, {"png", 8}, {"gif", 2}, {"jpeg", 3}, {"tiff", 1}, {"psd", 24}, {"pcx", 4}};
    for (const auto& [name, type] : folders) {
        const fs::path folder = corpus / name;
        if (!fs::is_directory(folder)) {
            continue;
        }
        // These counters feed the 90% check after the loop: 19 of 20 passes because 190 ≥ 180, 17
        // of 20 fails, and an empty folder passes with 0 ≥ 0.
        int detected = 0;
        int files = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            // Only files whose extension names the folder's format: a PCX folder may hold DCX.
            if (entry.is_regular_file() && FileTypeFromExtension(entry.path().string()) == type) {
                ++files;
                const bool recognised = DetectFileType(entry.path().string()) == type;
                detected += recognised;
            }
        }
        // Nearly all: a suite may hold a file of another kind on purpose (a BMP "BA" array).
        EXPECT_GE(detected * 10, files * 9) << name << ": " << detected << " of " << files;
    }
}

}  // namespace
}  // namespace quillmere
