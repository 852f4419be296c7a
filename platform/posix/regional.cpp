#include <stdlib.h>

#include "../common/backend.h"
#include "qel/platform/regional.h"

namespace qel::platform {

// Read at each call: a host sets its environment before it loads the module.
RegionalSettings SystemRegionalSettings() {
  return RegionalSettingsFromLocaleVariables([](const char* name) -> const char* { return getenv(name); });
}

}  // namespace qel::platform
