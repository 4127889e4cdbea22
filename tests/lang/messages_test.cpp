#include "lang/messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "platform/error.h"
#include "platform/ini_file.h"
#include "tests/support/temp_folder.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

TEST(Messages, ValueRuleAndComposition) {
    const testing::TTempFolder folder;
    const fs::path file = folder.Path() / "xx.ini";
    std::ofstream(file) << "[FormMain]\nStr11=<File >\nStr10=: failed.\nStr12=<>\nStr13=\n"
                           "Str201=beyond\nButton_Caption=<Weiter>\n";
    const TQmMessages messages = TQmMessages::Load(file);
    EXPECT_EQ(messages.Get(11), "File ");
    EXPECT_EQ(messages.Get(12), "") << "the two markers alone leave a message empty";
    EXPECT_EQ(messages.Get(13), "");
    EXPECT_EQ(messages.Get(201), "") << "outside the list";
    EXPECT_EQ(messages.Get(-1), "");
    EXPECT_EQ(messages.Compose(TQmMessageText().Msg(11).Raw("/a.bmp").Msg(10)),
              "File /a.bmp: failed.");
    EXPECT_EQ(messages.Control("Button_Caption", "x"), "Weiter");
    EXPECT_EQ(messages.Control("Other_Caption", "fallback"), "fallback");
    EXPECT_EQ(ApplyValueRule("<"), "<");
    EXPECT_EQ(StripMarkup("Conversion finished: <FONT FACE=\"\" SIZE=\"18\"><B>3</B></FONT> of"),
              "Conversion finished: 3 of");
}

// Our own error texts are named texts of the language file with values; the values (a path, the
// system's reason) go in as they are, markup and "%2" inside them included.
TEST(Messages, ErrorDetailsAreNamedTextsWithValues) {
    const testing::TTempFolder folder;
    const fs::path file = folder.Path() / "xx.ini";
    std::ofstream(file) << "[FormMain]\nErrorCannotOpenFile=<B>Öffnen</B> von \"%1\" geht nicht. %2\n";
    const TQmMessages messages = TQmMessages::Load(file);
    const TQmMessageText open = ErrorDetail(CannotOpenFile("a<b>%2.bmp", ENOENT));
    EXPECT_EQ(messages.ComposePlain(open),
              "Öffnen von \"a<b>%2.bmp\" geht nicht. " + std::string(std::strerror(ENOENT)));
    EXPECT_EQ(messages.Compose(open).rfind("<B>Öffnen</B> von", 0), 0U);
    const TQmMessageText create = ErrorDetail(CannotCreateFile("/x/y.png", EACCES));
    EXPECT_EQ(messages.ComposePlain(create),
              "Cannot create file \"/x/y.png\". " + std::string(std::strerror(EACCES)))
        << "the English text where the file has none";
    EXPECT_EQ(messages.ComposePlain(ErrorDetail(std::runtime_error("plain text"))), "plain text");
}

TEST(Messages, LanguageFileLookupFallsBackToGerman) {
    const testing::TTempFolder folder;
    EXPECT_EQ(FindLanguageFile(folder.Path(), "en"), std::nullopt);
    std::ofstream(folder.Path() / "de.ini") << "[FormMain]\n";
    EXPECT_EQ(FindLanguageFile(folder.Path(), "fr"), folder.Path() / "de.ini");
    std::ofstream(folder.Path() / "en.ini") << "[FormMain]\n";
    EXPECT_EQ(FindLanguageFile(folder.Path(), "EN"), folder.Path() / "en.ini");
}

// Every message whose role is known is shipped in both languages, and the texts that start or
// end with a blank keep it through the angle-bracket rule.
TEST(LanguageFiles, EveryKnownMessageInBothLanguages) {
    std::vector<int> keys = {1,  9,  10, 11, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,  30,
                             31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 57,  58,
                             59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 111, 112,
                             113, 114, 115, 116, 117, 118};
    for (int key = 47; key <= 56; ++key) {
        keys.push_back(key);
    }
    for (int key = 73; key <= 110; ++key) {
        keys.push_back(key);
    }
    for (const char* language : {"de", "en"}) {
        const fs::path file =
            fs::path(QM_SOURCE_DIR) / "data" / "lang" / (std::string(language) + ".ini");
        ASSERT_TRUE(fs::exists(file)) << file;
        const TQmMessages messages = TQmMessages::Load(file);
        for (int key : keys) {
            EXPECT_FALSE(messages.Get(key).empty()) << language << " Str" << key;
        }
        EXPECT_EQ(messages.Get(11).back(), ' ') << language;
        EXPECT_EQ(messages.Get(70).back(), ' ') << language;
        EXPECT_EQ(messages.Get(61).front(), ' ') << language;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NE(
                messages.Control("TaskDialogOverwrite_RadioButtons[" + std::to_string(i) + "]", ""),
                "");
        }
    }
}

/// The values ("%1", "%2", ...) that a text of the language files takes.
std::set<std::string> ValuesOf(const std::string& text) {
    std::set<std::string> values;
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        if (at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9') {
            values.insert(text.substr(at, 2));
        }
    }
    return values;
}

// A text that one language lacks falls back to English in the middle of a German line; a
// translation that drops or adds a value shows a wrong number or none.
TEST(LanguageFiles, BothLanguagesHaveEveryTextWithTheSameValues) {
    const auto texts = [](const std::string& language) {
        const fs::path file = fs::path(QM_SOURCE_DIR) / "data" / "lang" / (language + ".ini");
        const auto section = TQmIniFile::Load(file).Section("FormMain");
        return std::map<std::string, std::string>(section.begin(), section.end());
    };
    const std::map<std::string, std::string> english = texts("en");
    const std::map<std::string, std::string> german = texts("de");
    ASSERT_FALSE(english.empty());
    for (const auto& [key, text] : english) {
        const auto translated = german.find(key);
        ASSERT_NE(translated, german.end()) << key << " is missing in de.ini";
        EXPECT_EQ(ValuesOf(translated->second), ValuesOf(text)) << key;
    }
    for (const auto& [key, text] : german) {
        EXPECT_TRUE(english.contains(key)) << key << " is missing in en.ini";
    }
}

// The one header of message keys is read as written: a number given two names, or a name
// given twice, would let two parts of the program mean different texts by one key; a number
// without a text in a language file shows an empty line.
TEST(LanguageFiles, EveryMessageKeyIsOneNumberWithATextInBothLanguages) {
    std::ifstream header(fs::path(QM_SOURCE_DIR) / "lang" / "message_keys.h");
    ASSERT_TRUE(header.is_open());
    static const std::regex entry(R"(^\s*(Msg[A-Za-z]+)\s*=\s*([0-9]+))");
    std::map<int, std::string> names;
    std::set<std::string> seen;
    std::string line;
    while (std::getline(header, line)) {
        std::smatch match;
        if (!std::regex_search(line, match, entry)) {
            continue;
        }
        const std::string name = match[1];
        const int key = std::stoi(match[2]);
        EXPECT_TRUE(seen.insert(name).second) << name << " is named twice";
        const auto [where, added] = names.emplace(key, name);
        EXPECT_TRUE(added) << "Str" << key << " is both " << where->second << " and " << name;
    }
    ASSERT_GT(names.size(), 50U);
    for (const char* language : {"de", "en"}) {
        const TQmMessages messages = TQmMessages::Load(fs::path(QM_SOURCE_DIR) / "data" / "lang" /
                                                       (std::string(language) + ".ini"));
        for (const auto& [key, name] : names) {
            EXPECT_FALSE(messages.Get(key).empty())
                << language << ": " << name << " (Str" << key << ")";
        }
    }
}

}  // namespace
}  // namespace quillmere
