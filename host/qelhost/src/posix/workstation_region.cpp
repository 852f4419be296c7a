#include <stdlib.h>

#include "workstation_region.h"

namespace qel::host {

bool SetWorkstationRegion(uint16_t languageId) {
  // Only the module reads it: the host itself never calls setlocale.
  return setenv("LC_ALL", languageId == 0x0419 ? "ru_RU.UTF-8" : "en_US.UTF-8", 1) == 0;
}

}  // namespace qel::host
