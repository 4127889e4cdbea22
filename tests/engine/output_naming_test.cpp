/*
 * Checks how a batch job's destination settings turn a source item into an output path, which name
 * values are refused before a run, how counters are padded, and how the new-name group and its
 * options switch each other. Each case starts from NewModeJob, switches on single options and
 * compares ComposeDestination's result with the expected path. Cases that set a new folder also
 * check that the folder gets created, so they work inside a temporary folder. One case changes the
 * process's current folder and sets it back before that temporary folder goes away.
 */
#include "engine/output_naming.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "io/format_registry.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// Keep mode is off, but NewFolder stays unset, so the "/out" value is ignored and results stay
// beside their source, as the "/pics/..." expectations show.
TBatchJob NewModeJob() {
    TBatchJob job;
    job.Destination.KeepMode = false;
    job.Destination.NewFolderValue = "/out";
    return job;
}

TEST(OutputNaming, TheDesignedExamples) {
    // The same source serves every block; with 7 and 2 passed, the counter comes out as 07.
    const TSourceItem item = TSourceItem::File("/pics/Urlaub 1.JPG");
    {
        TBatchJob job = NewModeJob();
        // No NewNameValue is set, so the name falls back to "neu" with a "_" before the counter,
        // and ".JPG" keeps its case.
        job.Destination.SetNewName(true);
        job.Destination.SetEnumerate(true);
        EXPECT_EQ(ComposeDestination(job, item, 7, 2), "/pics/neu_07.JPG");
    }
    {
        TBatchJob job = NewModeJob();
        job.Destination.SetAddString(true);
        job.Destination.NewExtension = true;
        // Index 5 is ".png" in the format table checked below, so the extension is replaced while
        // the add string goes in front of the kept name.
        job.Destination.FormatIndex = 5;
        EXPECT_EQ(ComposeDestination(job, item, 7, 2), "/pics/neu_Urlaub 1.png");
    }
    {
        const testing::TTempFolder folder;
        TBatchJob job = NewModeJob();
        job.Destination.SetAddString(true);
        job.Destination.AddStringValue = "_klein";
        // Traced: "Urlaub 1", then "_klein" at the end, then "-" and "07", then ".JPG"; the folder
        // a/b does not exist before the call.
        job.Destination.AddStringFront = false;
        job.Destination.SetEnumerate(true);
        job.Destination.EnumerateSeparator = "-";
        job.Destination.NewFolder = true;
        job.Destination.NewFolderValue = (folder.Path() / "a" / "b").string();
        EXPECT_EQ(ComposeDestination(job, item, 7, 2),
                  (folder.Path() / "a" / "b" / "Urlaub 1_klein-07.JPG").string());
        EXPECT_TRUE(fs::is_directory(folder.Path() / "a" / "b")) << "created with its parents";
    }
}

TEST(OutputNaming, NamesWithoutOrWithLeadingDots) {
    struct TCase {
        const char* source;
        const char* destination;
    };
    // New mode with only the add-string option ("neu_" in front).
    const TCase cases[] = {
        {"/p/photo", "/p/neu_photo"},      // no extension stays without one
        {"/p/.hidden", "/p/neu_.hidden"},  // only a leading dot: all extension
        {"/p/archive.tar.BMP", "/p/neu_archive.tar.BMP"},
        {"/p.d/file", "/p.d/neu_file"},  // a dot in the folder is not the extension
        {"relative.bmp", "neu_relative.bmp"},
    };
    for (const TCase& c : cases) {
        TBatchJob job = NewModeJob();
        job.Destination.SetAddString(true);
        EXPECT_EQ(ComposeDestination(job, TSourceItem::File(c.source), 1, 1), c.destination)
            << c.source;
    }
}

TEST(OutputNaming, KeepModeAndTheFormatTable) {
    TBatchJob job = NewModeJob();
    // Keep mode wins over an enabled new name, so the source path comes back unchanged.
    job.Destination.KeepMode = true;
    job.Destination.SetNewName(true);
    EXPECT_EQ(ComposeDestination(job, TSourceItem::File("/p/x.jpg"), 1, 1), "/p/x.jpg");

    // Only a new format whose extension equals the source's: the source path itself.
    job.Destination.KeepMode = false;
    // Switching the group off also switches off the new name set above, as the last test checks,
    // so only the format change remains.
    job.Destination.SetNewFilename(false);
    job.Destination.NewExtension = true;
    job.Destination.FormatIndex = 2;
    EXPECT_EQ(ComposeDestination(job, TSourceItem::File("/p/x.jpg"), 1, 1), "/p/x.jpg");

    // Stored indexes keep their formats: the designed nine, then WebP, AVIF and JPEG XL.
    const char* extensions[] = {".pdf", ".gif", ".jpg",  ".pcx",  ".psd", ".png",
                                ".eps", ".tif", ".bmp", ".webp", ".avif", ".jxl"};
    // Stored FormatIndex values are positions in this table, so a format inserted before the end
    // would change which extension an old setting gives.
    const std::int32_t types[] = {18, 2, 3, 4, 24, 8, 17, 1, 5, 34, 35, 36};
    for (std::int32_t i = 0; i < 12; ++i) {
        ASSERT_NE(OutputFormatAt(i), nullptr) << i;
        EXPECT_STREQ(OutputFormatAt(i)->OutputExtension, extensions[i]);
        EXPECT_EQ(OutputFormatAt(i)->FileType, types[i]);
    }
    EXPECT_EQ(OutputFormatAt(12), nullptr);
    EXPECT_EQ(OutputFormatAt(-1), nullptr);
}

TEST(OutputNaming, ClipboardItemsTakeEverythingFromTheGroups) {
    const testing::TTempFolder folder;
    TBatchJob job = NewModeJob();
    job.Destination.SetNewName(true);
    job.Destination.NewNameValue = "clip";
    job.Destination.SetEnumerate(true);
    job.Destination.NewExtension = true;
    job.Destination.FormatIndex = 8;
    job.Destination.NewFolder = true;
    // Index 8 gives ".bmp"; the trailing slash is not doubled in the result, and a held image has
    // no name or extension of its own to keep.
    job.Destination.NewFolderValue = folder.Path().string() + "/";
    const TSourceItem item = TSourceItem::Held(std::make_unique<TQmBitmap>(1, 1, qm24RGB));
    EXPECT_EQ(ComposeDestination(job, item, 3, 3), folder.Path().string() + "/clip_003.bmp");
}

TEST(OutputNaming, RelativeAndEmptyFolders) {
    const testing::TTempFolder folder;
    const fs::path previous = fs::current_path();
    // A relative folder text is resolved against the current folder, so the test moves into the
    // temporary folder first.
    fs::current_path(folder.Path());
    TBatchJob job = NewModeJob();
    job.Destination.NewFolder = true;
    job.Destination.NewFolderValue = "sub/dir";
    EXPECT_EQ(ComposeDestination(job, TSourceItem::File("/p/a.bmp"), 1, 1), "sub/dir/a.bmp");
    EXPECT_TRUE(fs::is_directory(folder.Path() / "sub" / "dir")) << "made in the current folder";
    job.Destination.NewFolderValue = "";
    EXPECT_EQ(ComposeDestination(job, TSourceItem::File("/p/a.bmp"), 1, 1), "a.bmp")
        << "an empty folder text is the current folder, not the root";
    // The current folder is process-wide, so it is set back before the temporary folder is
    // destroyed.
    fs::current_path(previous);
}

// Every value that would put a result outside its folder or leave it without a name, and the
// values next to them that are fine.
TEST(OutputNaming, NamesThatLeaveTheFolderOrNameNothing) {
    enum TField { fdName, fdAdd, fdSeparator };
    struct TCase {
        TField field;
        std::string value;
        const char* key;  // null: accepted
        const char* source;
    };
    // Each refused value names the settings key of its field. An empty name is refused for "noext"
    // but accepted for "a.bmp", where the kept ".bmp" still leaves a name; "...", "..neu", an add
    // string of ".." and a "." separator are accepted.
    const TCase cases[] = {
        {fdName, "../../escaped", "DestinationNewFilenameNewValue", "a.bmp"},
        {fdName, "..", "DestinationNewFilenameNewValue", "a.bmp"},
        {fdName, ".", "DestinationNewFilenameNewValue", "a.bmp"},
        {fdName, "a\\b", "DestinationNewFilenameNewValue", "a.bmp"},
        {fdName, "line\nbreak", "DestinationNewFilenameNewValue", "a.bmp"},
        {fdName, "", "DestinationNewFilenameNewValue", "noext"},
        {fdAdd, "../../", "DestinationNewFilenameAddValue", "a.bmp"},
        {fdAdd, "\x7f", "DestinationNewFilenameAddValue", "a.bmp"},
        {fdSeparator, "/", "DestinationNewFilenameEnumerateSeparator", "a.bmp"},
        {fdName, "", nullptr, "a.bmp"},
        {fdName, "...", nullptr, "a.bmp"},
        {fdName, "..neu", nullptr, "a.bmp"},
        {fdAdd, "..", nullptr, "a.bmp"},
        {fdSeparator, ".", nullptr, "a.bmp"},
    };
    for (const TCase& c : cases) {
        TBatchJob job = NewModeJob();
        // The check looks at the job's items, so the source's extension can decide a case, as
        // "noext" does.
        job.Items.push_back(TSourceItem::File(std::string("/pics/") + c.source));
        switch (c.field) {
            case fdName:
                job.Destination.SetNewName(true);
                job.Destination.NewNameValue = c.value;
                break;
            case fdAdd:
                job.Destination.SetAddString(true);
                job.Destination.AddStringValue = c.value;
                break;
            case fdSeparator:
                job.Destination.SetEnumerate(true);
                job.Destination.EnumerateSeparator = c.value;
                break;
        }
        const std::optional<TNameProblem> problem = DestinationNameProblem(job);
        if (c.key == nullptr) {
            EXPECT_FALSE(problem) << c.value;
            continue;
        }
        ASSERT_TRUE(problem) << c.value;
        // The problem echoes the key and the offending value as given, plus a reason that is not
        // empty.
        EXPECT_EQ(problem->Key, c.key);
        EXPECT_EQ(problem->Value, c.value);
        EXPECT_FALSE(problem->Reason.empty());
    }
    // Values of switched-off parts, and keep mode, write nothing under those names.
    TBatchJob job = NewModeJob();
    job.Items.push_back(TSourceItem::File("/pics/a.bmp"));
    job.Destination.SetNewName(true);
    // AddString is off, so its "../" value is never used and is not checked.
    job.Destination.AddStringValue = "../";
    EXPECT_FALSE(DestinationNameProblem(job));
    job.Destination.NewNameValue = "../x";
    // Keep mode writes under the source names, so even the new name "../x" is not checked.
    job.Destination.KeepMode = true;
    EXPECT_FALSE(DestinationNameProblem(job));
}

TEST(OutputNaming, Numbers) {
    struct TCase {
        std::int64_t start;
        std::size_t count;
        int width;
    };
    // The width is the digit count of the last number, start + count - 1: 1 + 12 - 1 = 12 gives 2,
    // 95 + 10 - 1 = 104 gives 3, and a start of 0 alone gives 1.
    for (const TCase& c : {TCase{1, 12, 2}, TCase{1, 9, 1}, TCase{95, 10, 3}, TCase{1, 100, 3},
                           TCase{0, 1, 1}, TCase{2147483647, 1, 10}}) {
        EXPECT_EQ(EnumerationWidth(c.start, c.count), c.width) << c.start << "+" << c.count;
    }
    // Counters are zero-padded up to the width and never cut: 1234 at width 2 stays whole.
    EXPECT_EQ(FormatCounter(7, 3), "007");
    EXPECT_EQ(FormatCounter(104, 3), "104");
    EXPECT_EQ(FormatCounter(1234, 2), "1234");
}

TEST(BatchJob, NewNameGroupIsTiedToItsOptions) {
    TDestinationSettings d;
    d.SetNewFilename(true);
    EXPECT_TRUE(d.NewName()) << "switching the group on with no option switches new name on";
    d.SetAddString(true);
    d.SetNewName(false);
    EXPECT_TRUE(d.NewFilename());
    d.SetAddString(false);
    EXPECT_FALSE(d.NewFilename()) << "the last option off switches the group off";
    d.SetEnumerate(true);
    EXPECT_TRUE(d.NewFilename()) << "an option on switches the group on";
    // The reverse tie: switching the group off turns every option off.
    d.SetNewFilename(false);
    EXPECT_FALSE(d.Enumerate());
    EXPECT_FALSE(d.NewName());
    EXPECT_FALSE(d.AddString());
}

}  // namespace
}  // namespace quillmere
