// Kept apart so that code using only LoadInstallationDefaults does not need
// the module-directory lookup.
#include "qel/platform/system.h"
#include "settings/installation_defaults.h"

namespace qel {

InstallationDefaults LoadInstallationDefaultsOfModule() {
  return LoadInstallationDefaults(
      platform::ModuleDirectoryOf(reinterpret_cast<const void*>(&LoadInstallationDefaultsOfModule)));
}

}  // namespace qel
