#pragma once
// The workstation's regional settings (decimal separator, short date and
// long time formats) that the module writes numbers, dates and times with,
// made to match the host's language before the module is loaded.
#include <cstdint>

namespace qel::host {

// Russian for language 0x0419, English for any other. On POSIX the module
// takes them from the host's environment, so the host sets its own LC_ALL
// (to "ru_RU.UTF-8" or "en_US.UTF-8") and answers true. On Windows the module
// takes the user's own regional settings, which the host leaves alone, and
// the answer is false.
bool SetWorkstationRegion(uint16_t languageId);

}  // namespace qel::host
