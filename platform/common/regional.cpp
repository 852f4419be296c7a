/*
 * Supplies the decimal separator and the date and time formats, from a test override or else from
 * the system. The locale variables can also be mapped to settings, choosing between a Russian and
 * an English set.
 */
#include "qel/platform/regional.h"

#include <mutex>
#include <optional>
#include <string_view>

#include "backend.h"

namespace qel::platform {

namespace {

std::mutex g_testMutex;
// Empty means that the system's settings apply; guarded by g_testMutex.
std::optional<RegionalSettings> g_testSettings;

// The first of the variables that is set and not empty.
std::string_view FirstSet(const EnvironmentLookup& lookup, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = lookup(name);
    // An empty variable counts as unset, so the search goes on to the next name.
    if (value && *value) return value;
  }
  return {};
}

// "ru_RU.UTF-8", "ru@x", "RU": the language part before territory, code set
// and modifier, compared without case.
bool IsRussian(std::string_view locale) {
  // Without a separator find_first_of gives npos and the whole text is the language; "rus" then
  // fails the length test.
  const std::string_view language = locale.substr(0, locale.find_first_of("_.@-"));
  return language.size() == 2 && (language[0] == 'r' || language[0] == 'R') &&
         (language[1] == 'u' || language[1] == 'U');
}

}  // namespace

RegionalSettings EnglishRegionalSettings() { return RegionalSettings{}; }
RegionalSettings RussianRegionalSettings() { return RegionalSettings{',', "dd.MM.yyyy", "HH:mm:ss"}; }

RegionalSettings RegionalSettingsFromLocaleVariables(const EnvironmentLookup& lookup) {
  const RegionalSettings english = EnglishRegionalSettings(), russian = RussianRegionalSettings();
  const bool russianNumbers = IsRussian(FirstSet(lookup, {"LC_ALL", "LC_NUMERIC", "LANG"}));
  const bool russianTimes = IsRussian(FirstSet(lookup, {"LC_ALL", "LC_TIME", "LANG"}));
  RegionalSettings settings = russianTimes ? russian : english;
  // Numbers and dates are chosen apart. With LC_ALL unset, LC_NUMERIC=ru_RU and LANG=en_US give a
  // decimal comma with English dates; a set LC_ALL decides both.
  settings.DecimalSeparator = (russianNumbers ? russian : english).DecimalSeparator;
  return settings;
}

RegionalSettings WorkstationRegionalSettings() {
  {
    // The lock covers only the copy of the override and is released before the system is asked.
    std::lock_guard<std::mutex> lock(g_testMutex);
    if (g_testSettings) return *g_testSettings;
  }
  return SystemRegionalSettings();
}

void SetRegionalSettingsForTesting(const RegionalSettings* settings) {
  std::lock_guard<std::mutex> lock(g_testMutex);
  if (settings)
    g_testSettings = *settings;
  else
    g_testSettings.reset();
}

}  // namespace qel::platform
