#include <windows.h>

#include "../common/backend.h"
#include "qel/platform/regional.h"

namespace qel::platform {

namespace {
// One value of the user's locale; false when the system gives none.
bool UserLocaleText(LCTYPE item, std::string* text) {
  char buffer[128];
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, item, buffer, sizeof buffer) <= 1) return false;
  *text = buffer;
  return true;
}
}  // namespace

RegionalSettings SystemRegionalSettings() {
  RegionalSettings settings = EnglishRegionalSettings();
  std::string separator;
  if (UserLocaleText(LOCALE_SDECIMAL, &separator)) settings.DecimalSeparator = separator[0];
  UserLocaleText(LOCALE_SSHORTDATE, &settings.ShortDateFormat);
  UserLocaleText(LOCALE_STIMEFORMAT, &settings.LongTimeFormat);
  return settings;
}

}  // namespace qel::platform
