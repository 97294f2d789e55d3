// The user's decimal separator from a locale name and from the locale environment.
#include "core/decimal_separator.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/common/environment.h"

namespace orvanta {
namespace {

// Language and region decide the separator. German and Brazilian Portuguese give ',', while Swiss
// German gives '.'. Names that are empty, C, POSIX or unknown give '.'.
TEST(DecimalSeparator, ForLocaleName) {
    // Generated or not on the machine, each name gives the same separator.
    const std::vector<std::pair<std::string, char>> cases = {
        {"", '.'},       {"C", '.'},           {"POSIX", '.'},       {"C.UTF-8", '.'},
        {"C.utf8", '.'}, {"en_US.UTF-8", '.'}, {"en_GB", '.'},       {"de_DE.UTF-8", ','},
        {"de_DE", ','},  {"fr_FR", ','},       {"fr_FR.UTF-8", ','}, {"it_IT@euro", ','},
        {"de_CH", '.'},  {"de_CH.UTF-8", '.'}, {"pt_BR", ','},       {"ja_JP.UTF-8", '.'},
        {"xx_YY", '.'},
    };
    for (const auto& [name, separator] : cases) {
        EXPECT_EQ(DecimalSeparatorForLocale(name), separator) << "locale \"" << name << "\"";
    }
}

// Sets the three locale variables for one test and puts the old values back afterwards.
class LocaleEnvironment : public ::testing::Test {
  protected:
    // The order of kNames matches the order of saved_, and TearDown pairs them by index.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_NUMERIC", "LANG"};

    // A variable that is not set is kept as nullopt rather than as an empty string, so the saved
    // state can tell the two apart.
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value != nullptr ? std::optional<std::string>(value)
                                                 : std::nullopt);
        }
    }
    // Restoring after every test keeps the locale variables of the process as they were before the
    // test changed them.
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            Set(kNames[i], saved_[i]);
        }
    }
    // All changes go through the shared helper. A nullopt value stands for a variable that is not
    // set.
    static void Set(const char* name, const std::optional<std::string>& value) {
        testing::SetEnvironment(name, value);
    }

  private:
    std::vector<std::optional<std::string>> saved_;
};

// The precedence is LC_ALL, then LC_NUMERIC, then LANG. An empty value is skipped like an unset
// one.
TEST_F(LocaleEnvironment, LcAllThenLcNumericThenLang) {
    struct Case {
        std::optional<std::string> lcAll, lcNumeric, lang;
        char expected;
        const char* source;
    };
    const std::vector<Case> cases = {
        {"de_DE.UTF-8", "C", "en_US.UTF-8", ',', "LC_ALL wins"},
        {"C", "de_DE.UTF-8", "de_DE.UTF-8", '.', "LC_ALL wins"},
        {std::nullopt, "de_DE.UTF-8", "en_US.UTF-8", ',', "LC_NUMERIC before LANG"},
        {std::nullopt, "en_US.UTF-8", "fr_FR.UTF-8", '.', "LC_NUMERIC before LANG"},
        {std::nullopt, std::nullopt, "fr_FR.UTF-8", ',', "LANG last"},
        {"", "", "pt_BR.UTF-8", ',', "empty variables count as unset"},
#ifndef _WIN32
        // On Windows the user's regional settings answer then.
        {std::nullopt, std::nullopt, std::nullopt, '.', "nothing set"},
#endif
    };
    // Every case sets all three variables, so no case inherits a value from the one before it.
    for (const Case& c : cases) {
        Set("LC_ALL", c.lcAll);
        Set("LC_NUMERIC", c.lcNumeric);
        Set("LANG", c.lang);
        EXPECT_EQ(DecimalSeparatorFromEnvironment(), c.expected) << c.source;
    }
}

}  // namespace
}  // namespace orvanta
