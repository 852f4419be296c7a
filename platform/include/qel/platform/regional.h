#pragma once
// The workstation's regional settings: how numbers, dates and times are
// written for the people at the cash desk.
#include <functional>
#include <string>

namespace qel::platform {

// Made as it stands: English (United States).
struct RegionalSettings {
  char DecimalSeparator = '.';
  // Windows format pictures ("dd.MM.yyyy", "HH:mm:ss"), in the workstation's
  // ANSI code page.
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongTimeFormat = "h:mm:ss tt";
  bool operator==(const RegionalSettings&) const = default;
};

// English (United States), also what a workstation that names no region
// gets: '.', "M/d/yyyy", "h:mm:ss tt".
RegionalSettings EnglishRegionalSettings();
// Russian: ',', "dd.MM.yyyy", "HH:mm:ss".
RegionalSettings RussianRegionalSettings();

// This workstation's settings: on Windows those of the user's locale,
// elsewhere those that the process's locale variables name (below); while a
// test has installed its own, those.
RegionalSettings WorkstationRegionalSettings();
void SetRegionalSettingsForTesting(const RegionalSettings* settings);  // nullptr: the workstation's again

// The rule for a POSIX environment, read through `lookup` (getenv): the
// separator from LC_ALL, else LC_NUMERIC, else LANG; the date and time formats
// from LC_ALL, else LC_TIME, else LANG; an empty variable counts as unset.
// A locale whose language part is "ru" ("ru", "ru_RU.UTF-8") gives the
// Russian settings, any other ("en_US.UTF-8", "C", "POSIX", none) the English
// ones. No installed system locale is consulted.
using EnvironmentLookup = std::function<const char*(const char* name)>;
RegionalSettings RegionalSettingsFromLocaleVariables(const EnvironmentLookup& lookup);

}  // namespace qel::platform
