#include "install_layout.h"

namespace qel::host {

// Installed or built, everything lies beside qelhost.exe.
std::string KitLibraryDirectory(const std::string& programDir) { return programDir; }
std::string KitDataDirectory(const std::string& programDir) { return programDir; }

}  // namespace qel::host
