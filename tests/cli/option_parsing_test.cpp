// The options of `run` as a table: each value accepted (a dry run, exit status 0, nothing
// written) or refused (exit status 2 and a message naming the option and what it takes).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/bitmap.h"
#include "tests/cli/cli_run.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// One row of the table: the options go between the fixed arguments and the input file, Status is
// the expected exit status, and Message is a piece of standard error that only refused rows are
// checked against.
struct TCase {
    std::vector<std::string> Options;
    int Status;
    /// A part of what standard error says; for accepted values, empty.
    const char* Message;
};

// Every run gets --dry-run from the test itself. That is why the --save-job row is refused and why
// no row may leave a file behind.
const TCase Cases[] = {
    // Sizes
    {{"--resize", "640x"}, 0, ""},
    {{"--resize", "x480"}, 0, ""},
    {{"--resize", "50%"}, 0, ""},
    {{"--resize", "1000%"}, 0, ""},
    {{"--resize", "1024", "--resize-mode", "cover"}, 0, ""},
    {{"--resize", "0%"}, 2, "--resize percentage takes a whole number from 1 to 1000, not \"0\""},
    {{"--resize", "1001%"}, 2, "--resize percentage takes a whole number from 1 to 1000"},
    {{"--resize", "x"},
     2,
     "--resize takes uhd, fullhd, hd, 1024, 640, WIDTHxHEIGHT, WIDTHx, xHEIGHT"},
    {{"--resize", "640x", "--resize-mode", "fill"}, 2, "so --resize-mode does not apply"},
    {{"--resize", "x480", "--portrait", "swap"}, 2, "so --portrait does not apply"},
    {{"--resize-mode", "crop"},
     2,
     "--resize-mode takes one of fit|stretch|fill|cover, not \"crop\""},
    // Formats and their options
    {{"-f", "JPG"}, 0, ""},
    {{"-f", "jpeg", "--jpeg-progressive", "--jpeg-subsampling", "444"}, 0, ""},
    {{"-f", "tiff", "--tiff-compression", "g4", "--colors", "mono"}, 0, ""},
    {{"-f", "pdf", "--pdf-compression", "jpeg", "--pdf-paper", "letter"}, 0, ""},
    {{"-f", "avif", "--avif-speed", "0", "--quality", "0"}, 0, ""},
    {{"--mono-dither", "diffusion", "--strip-metadata", "--strip-icc", "--keep-dates"}, 0, ""},
    {{"-f", "heic"}, 2, "--format takes one of pdf|gif|jpg|pcx|psd|png|eps|tif|bmp|webp|avif"},
    {{"--tiff-compression", "zip"},
     2,
     "--tiff-compression takes one of auto|none|lzw|deflate|packbits|jpeg|g3|g4, not \"zip\""},
    {{"--pdf-compression", "g3"}, 2, "--pdf-compression takes one of auto|none|lzw|jpeg|g4"},
    {{"--pdf-paper", "a3"}, 2, "--pdf-paper takes one of a4|letter|fit, not \"a3\""},
    {{"--mono-dither", "floyd"}, 2, "--mono-dither takes one of threshold|ordered|diffusion"},
    {{"--jpeg-subsampling", "411"}, 2, "--jpeg-subsampling takes one of auto|444|422|420"},
    {{"--jpeg-progressive=yes"}, 2, "--jpeg-progressive takes no value"},
    {{"-f", "avif", "--avif-speed", "10"}, 2, "--avif-speed takes a whole number from 0 to 9"},
    {{"--avif-speed", "3"}, 2, "--avif-speed needs a new format (-f/--format)"},
    {{"--png-compression", "3"}, 2, "--png-compression needs a new format (-f/--format) or --keep"},
    {{"-f", "jpg", "--quality", "101"}, 2, "--quality takes a whole number from 0 to 100"},
    // Inputs and the run
    {{"-r"}, 0, ""},
    {{"--recursive=1"}, 2, "--recursive takes no value"},
    {{"--save-job", "job.ini"}, 2, "--dry-run writes nothing, so it cannot go with --save-job"},
    {{"--overwrite", "sometimes"}, 2, "--overwrite takes one of ask|all|never"},
    {{"--skip-existing", "--overwrite", "all"}, 2, "cannot go with --overwrite ask or all"},
    {{"--lang", "fr"}, 2, "--lang fr: no such language (there are: de en)"},
};

TEST(OptionParsing, EachValueIsAcceptedOrRefusedWithItsMessage) {
    // Each test gets its own temporary folder. The one input is a 4 x 3 bitmap named a.bmp, which
    // every row's arguments name last.
    testing::TTempFolder folder;
    TQmBitmap image(4, 3, qm24RGB);
    ASSERT_TRUE(image.Write((folder.Path() / "a.bmp").string(), 0, nullptr));
    for (const TCase& c : Cases) {
        // The fixed prefix runs the dry run into "out". The case's options come next, and a.bmp is
        // appended last, so each row is checked in the same position on the command line.
        std::vector<std::string> arguments = {"run", "--dry-run", "-o", "out"};
        arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
        arguments.push_back("a.bmp");
        const TCliRun run = Cli(folder.Path(), arguments);
        // The case's options are joined with trailing spaces so that a failing row can be told
        // apart in the failure output.
        std::string shown;
        for (const std::string& option : c.Options) {
            shown += option + " ";
        }
        EXPECT_EQ(run.Status, c.Status) << shown << run.Err;
        if (c.Status == 0) {
            // The planned mapping is matched only up to "out/a.", because format rows such as -f
            // JPG or -f tiff change the extension.
            EXPECT_NE(run.Out.find("a.bmp -> out/a."), std::string::npos) << shown << run.Out;
        } else {
            // rfind with position 0 matches only at the start, so this checks that standard error
            // begins with the program's prefix.
            EXPECT_EQ(run.Err.rfind("quillmere-cli: ", 0), 0u) << shown << run.Err;
            // The message is matched as a substring, so a row can give just the telling part, e.g.
            // "so --resize-mode does not apply".
            EXPECT_NE(run.Err.find(c.Message), std::string::npos) << shown << run.Err;
        }
    }
    // Only a.bmp may remain, so no row, accepted or refused, may have created the out folder or
    // any file.
    EXPECT_EQ(folder.EntryCount(), 1u) << "no value wrote anything";
}

}  // namespace
}  // namespace quillmere
