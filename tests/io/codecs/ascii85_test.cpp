/*
 * Tests Ascii85Encode through Encoded, which collects what was written to a TQmByteSink as a
 * string. It checks known groups, short last groups, line breaking and the alphabet used, and then
 * cross-checks the output with Python's base64.a85decode in Adobe mode when python3 is installed.
 */
#include "io/codecs/ascii85.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/io/codecs/coder_samples.h"
#include "tests/support/external_tools.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

std::string Encoded(const std::vector<std::uint8_t>& data) {
    TQmByteSink sink;
    Ascii85Encode(data, sink);
    const std::span<const std::uint8_t> text = sink.Bytes();
    return std::string(text.begin(), text.end());
}

TEST(Ascii85, CodesGroupsOfFourAsFiveCharacters) {
    // Empty input gives only the end marker and the line break.
    EXPECT_EQ(Encoded({}), "~>\r\n");
    // A group of four zero bytes comes out as five '!' characters, not as the single 'z'
    // shorthand.
    EXPECT_EQ(Encoded({0, 0, 0, 0}), "!!!!!~>\r\n");
    EXPECT_EQ(Encoded({0xFF, 0xFF, 0xFF, 0xFF}), "s8W-!~>\r\n");
    EXPECT_EQ(Encoded({'M', 'a', 'n', ' '}), "9jqo^~>\r\n");
    // A last group of n bytes is padded with zeros and gives n + 1 characters.
    EXPECT_EQ(Encoded({'M', 'a', 'n'}), "9jqo~>\r\n");
    // 0xFF is padded to 0xFF000000, and only the first two of its five characters are kept.
    EXPECT_EQ(Encoded({0xFF}), "rr~>\r\n");
}

TEST(Ascii85, BreaksLinesAfterSeventyFiveCharacters) {
    const std::string text = Encoded(testing::RandomBytes(1000, 1));
    std::size_t start = 0;
    std::vector<std::size_t> lengths;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos;
         end = text.find("\r\n", start)) {
        lengths.push_back(end - start);
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "the text ends with a line break";
    // 1000 bytes make 250 groups of 5, so 1250 characters. Those fill 16 lines of 75 (1200
    // characters) and leave 50 for a 17th line, which also carries "~>".
    ASSERT_EQ(lengths.size(), 17u);  // 1250 characters and "~>"
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
        EXPECT_EQ(lengths[i], 75u) << "line " << i;
    }
    // The last line holds 1250 % 75 = 50 characters plus the 2 of "~>", 52 in all.
    EXPECT_EQ(lengths.back(), 1250u % 75 + 2);
    // Every character must lie between '!' and 'u', apart from the end marker and the line breaks.
    EXPECT_EQ(text.find_first_not_of("!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTU"
                                     "VWXYZ[\\]^_`abcdefghijklmnopqrstu~\r\n"),
              std::string::npos);
}

TEST(Ascii85, PythonDecodesWhatWeWrite) {
    if (!testing::HasProgram("python3")) {
        GTEST_SKIP() << "no python3";
    }
    testing::TTempFolder folder;
    // The sizes cover empty input, last groups of 1 to 3 bytes, exact groups and multi-line
    // output.
    const std::size_t sizes[] = {0, 1, 2, 3, 4, 5, 299, 4096};
    std::string files;
    for (std::size_t size : sizes) {
        const std::string text = Encoded(testing::RandomBytes(size, 2));
        const std::filesystem::path file = folder.Path() / (std::to_string(size) + ".a85");
        testing::WriteFileBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
        files += " " + testing::Quoted(file);
    }
    const testing::TCommandResult run = testing::RunCommand(
        "python3 -c 'import base64,sys\n"
        "for name in sys.argv[1:]: "
        "print(base64.a85decode(open(name, \"rb\").read().strip(), adobe=True).hex() or \"-\")'" +
        files);
    ASSERT_EQ(run.ExitCode, 0);
    std::istringstream lines(run.Output);
    for (std::size_t size : sizes) {
        std::string hex;
        lines >> hex;
        // The seed is fixed, so RandomBytes rebuilds the same input to compare with.
        EXPECT_EQ(testing::FromHex(hex), testing::RandomBytes(size, 2)) << size;
    }
}

}  // namespace
}  // namespace quillmere
