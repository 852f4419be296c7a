/*
 * Checks how the decimal separator and the date and time formats are chosen. A table of locale
 * variables runs through RegionalSettingsFromLocaleVariables with a lookup function in place of
 * the real environment, so the process is not changed. The second test reads the machine's own
 * settings and then replaces them for a moment through SetRegionalSettingsForTesting.
 */
#include "qel/platform/regional.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qel::platform {
namespace {

// A variable absent from the map counts as not set, which differs from one set to an empty string.
struct LocaleCase {
  const char* name;
  std::map<std::string, std::string> environment;
  char separator;
  bool russianDateAndTime;
};

// LC_ALL is asked first, then LC_NUMERIC or LC_TIME, then LANG. Only the language part counts, in
// either case and as a whole: "ru_UA@euro" is Russian, "rus_RU" is not.
const LocaleCase kLocaleCases[] = {
    {"nothing set", {}, '.', false},
    {"LANG Russian", {{"LANG", "ru_RU.UTF-8"}}, ',', true},
    {"LANG English", {{"LANG", "en_US.UTF-8"}}, '.', false},
    {"C and POSIX", {{"LC_NUMERIC", "C"}, {"LC_TIME", "POSIX"}, {"LANG", "C.UTF-8"}}, '.', false},
    {"LC_ALL wins over the rest", {{"LC_ALL", "C"}, {"LC_NUMERIC", "ru_RU"}, {"LANG", "ru_RU"}}, '.', false},
    {"LC_ALL Russian", {{"LC_ALL", "ru_RU.CP1251"}, {"LC_TIME", "en_GB"}, {"LANG", "en_US"}}, ',', true},
    {"empty LC_ALL counts as unset", {{"LC_ALL", ""}, {"LANG", "ru"}}, ',', true},
    {"numbers and times apart", {{"LC_NUMERIC", "ru_RU.UTF-8"}, {"LANG", "en_US.UTF-8"}}, ',', false},
    {"times apart", {{"LC_TIME", "ru_UA@euro"}, {"LANG", "C"}}, '.', true},
    {"language part only", {{"LANG", "rus_RU"}}, '.', false},
    {"upper-case language", {{"LANG", "RU_RU"}}, ',', true},
    {"another language", {{"LANG", "de_DE.UTF-8"}}, '.', false},
};

TEST(RegionalSettings, FromTheLocaleVariablesByTheirLanguage) {
  const RegionalSettings english = EnglishRegionalSettings(), russian = RussianRegionalSettings();
  EXPECT_EQ(english, (RegionalSettings{'.', "M/d/yyyy", "h:mm:ss tt"}));
  EXPECT_EQ(russian, (RegionalSettings{',', "dd.MM.yyyy", "HH:mm:ss"}));
  for (const LocaleCase& c : kLocaleCases) {
    SCOPED_TRACE(c.name);
    const RegionalSettings settings = RegionalSettingsFromLocaleVariables([&](const char* name) -> const char* {
      auto found = c.environment.find(name);
      // The pointer leads into the case's own map, which outlives the call.
      return found == c.environment.end() ? nullptr : found->second.c_str();
    });
    // Date and time come from LC_TIME and the separator from LC_NUMERIC, so a case may mix a
    // Russian separator with English formats.
    const RegionalSettings& dates = c.russianDateAndTime ? russian : english;
    EXPECT_EQ(settings.DecimalSeparator, c.separator);
    EXPECT_EQ(settings.ShortDateFormat, dates.ShortDateFormat);
    EXPECT_EQ(settings.LongTimeFormat, dates.LongTimeFormat);
  }
}

TEST(RegionalSettings, WorkstationGivesAllThreeAndATestMayInstallItsOwn) {
  // Whatever the machine's region, every value is there.
  const RegionalSettings system = WorkstationRegionalSettings();
  EXPECT_NE(system.DecimalSeparator, '\0');
  EXPECT_FALSE(system.ShortDateFormat.empty());
  EXPECT_FALSE(system.LongTimeFormat.empty());

  const RegionalSettings own{'#', "yyyy|MM|dd", "HH|mm"};
  SetRegionalSettingsForTesting(&own);
  EXPECT_EQ(WorkstationRegionalSettings(), own);
  // Null removes the installed settings; without it later tests would still see '#' as the
  // separator.
  SetRegionalSettingsForTesting(nullptr);
  EXPECT_EQ(WorkstationRegionalSettings(), system);
}

}  // namespace
}  // namespace qel::platform
