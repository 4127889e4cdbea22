/*
 * Checks ini parsing, choosing the language from locale variables, and file moves.
 * MoveFileReplacing overwrites an existing target and fails once the source is gone, and
 * FileSizeOf gives -1 for a missing path or a folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "platform/system_language.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

TEST(IniFile, SectionsKeysAndValues) {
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

/// Sets an environment variable for the length of a test.
class TEnvironment {
  public:
    // Saves any current value so the destructor can restore it; a null value unsets the variable
    // instead of setting it empty.
    TEnvironment(const char* name, const char* value) : fName(name) {
        if (const char* old = std::getenv(name)) {
            fOld = old;
        }
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~TEnvironment() { fOld ? ::setenv(fName, fOld->c_str(), 1) : ::unsetenv(fName); }

  private:
    // Kept as a pointer, not copied: the name must outlive the object, as the string literals here
    // do.
    const char* fName;
    std::optional<std::string> fOld;
};

TEST(SystemLanguage, GermanOnlyForAGermanLocale) {
    struct TCase {
        const char *all, *messages, *lang, *expected;
    };
    // LC_ALL comes before LC_MESSAGES, which comes before LANG. An empty LC_ALL counts as unset,
    // so de_CH decides, and "deu" is not taken as German.
    const TCase cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de"},   {nullptr, nullptr, "de", "de"},
        {nullptr, nullptr, "en_GB.UTF-8", "en"},   {nullptr, "de_AT", "en_US", "de"},
        {"fr_FR", "de_DE", "de_DE", "en"},         {"", nullptr, "de_CH", "de"},
        {nullptr, nullptr, nullptr, "en"},         {nullptr, nullptr, "deu", "en"},
    };
    // The three objects are destroyed at the end of each pass, so every case starts from the
    // environment the test found.
    for (const TCase& c : cases) {
        const TEnvironment all("LC_ALL", c.all);
        const TEnvironment messages("LC_MESSAGES", c.messages);
        const TEnvironment lang("LANG", c.lang);
        EXPECT_EQ(SystemDefaultLanguage(), c.expected) << (c.lang ? c.lang : "-");
    }
}

TEST(FileOps, MoveReplacesAndSizes) {
    const testing::TTempFolder folder;
    const fs::path from = folder.Path() / "from";
    const fs::path to = folder.Path() / "to";
    // Each stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the sizes are read.
    std::ofstream(from) << "new";
    std::ofstream(to) << "old content";
    EXPECT_EQ(FileSizeOf(from), 3);
    EXPECT_TRUE(MoveFileReplacing(from, to));
    EXPECT_FALSE(fs::exists(from));
    // 3 bytes from "new", not the 11 of "old content", show that the target was replaced.
    EXPECT_EQ(FileSizeOf(to), 3);
    EXPECT_FALSE(MoveFileReplacing(from, to)) << "nothing to move";
    EXPECT_EQ(FileSizeOf(folder.Path() / "none"), -1);
    EXPECT_EQ(FileSizeOf(folder.Path()), -1) << "a folder is not a file";
    EXPECT_TRUE(fs::exists(ProgramFolder()));
}

}  // namespace
}  // namespace quillmere
