/*
 * Sets LC_ALL, LC_MESSAGES and LANG through a scoped helper. Checks that SystemDefaultLanguage
 * gives de only when the deciding locale names German, and en otherwise.
 */
#include "platform/system_language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quillmere {
namespace {

/// Sets an environment variable for the length of a test.
class TEnvironment {
  public:
    TEnvironment(const char* name, const char* value) : fName(name) {
        if (const char* old = std::getenv(name)) {
            fOld = old;
        }
        // A null value unsets the variable, which is how a case leaves a locale variable absent.
        value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~TEnvironment() { fOld ? ::setenv(fName, fOld->c_str(), 1) : ::unsetenv(fName); }

  private:
    const char* fName;
    std::optional<std::string> fOld;
};

TEST(SystemLanguage, GermanOnlyForAGermanLocale) {
    struct TCase {
        const char *all, *messages, *lang, *expected;
    };
    // A non-empty LC_ALL overrides the rest: fr_FR wins over two German settings and gives en.
    const TCase cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de"}, {nullptr, nullptr, "de", "de"},
        {nullptr, nullptr, "en_GB.UTF-8", "en"}, {nullptr, "de_AT", "en_US", "de"},
        {"fr_FR", "de_DE", "de_DE", "en"},       {"", nullptr, "de_CH", "de"},
        {nullptr, nullptr, nullptr, "en"},       {nullptr, nullptr, "deu", "en"},
    };
    for (const TCase& c : cases) {
        const TEnvironment all("LC_ALL", c.all);
        const TEnvironment messages("LC_MESSAGES", c.messages);
        const TEnvironment lang("LANG", c.lang);
        // The message names the LANG value so a failing case can be found.
        EXPECT_EQ(SystemDefaultLanguage(), c.expected) << (c.lang ? c.lang : "-");
    }
}

}  // namespace
}  // namespace quillmere
