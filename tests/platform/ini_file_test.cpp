/*
 * Parses a small text with TQmIniFile and reads it back. Section and key names match without case,
 * and blanks around values are trimmed. The first of a repeated key wins. Missing keys, sections
 * or files give nullopt rather than an error.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillmere {
namespace {

TEST(IniFile, SectionsKeysAndValues) {
    // Mixed \r\n and \n endings, a comment line and a line without '=' must all parse.
    const TQmIniFile ini = TQmIniFile::Parse(
        "\xEF\xBB\xBF; a comment\n"
        "[FormMain]\r\n"
        "Str1 =  Version  \r\n"
        "str2=a=b\n"
        "Str1=second\n"
        "Empty=\n"
        "[Other]\n"
        "Str1=elsewhere\n"
        "no equals sign\n");
    EXPECT_EQ(ini.ReadString("FormMain", "Str1"), "Version") << "blanks around the value go";
    EXPECT_EQ(ini.ReadString("formmain", "STR1"), "Version") << "names compare without case";
    EXPECT_EQ(ini.ReadString("FormMain", "Str2"), "a=b") << "the value runs to the line end";
    EXPECT_EQ(ini.ReadString("FormMain", "Empty"), "");
    EXPECT_EQ(ini.ReadString("Other", "Str1"), "elsewhere");
    EXPECT_EQ(ini.ReadString("FormMain", "Missing"), std::nullopt);
    EXPECT_EQ(ini.ReadString("Missing", "Str1"), std::nullopt);
    EXPECT_EQ(TQmIniFile::Load("/nonexistent/x.ini").ReadString("A", "B"), std::nullopt);
}

}  // namespace
}  // namespace quillmere
