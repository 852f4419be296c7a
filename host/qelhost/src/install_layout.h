#pragma once
// Where qelhost finds the files it ships with. A build, and the Windows
// install, keep everything in one folder beside qelhost; an install on Linux
// puts qelhost in bin/, the module, the host libraries and the emulator in
// lib/qel/ and the data files (inf/, templates/, scenarios/) in share/qel/.
#include <string>

namespace qel::host {

// Both take the program's directory and end with a separator.
// The folder of the module, the host libraries and the emulator.
std::string KitLibraryDirectory(const std::string& programDir);
// The folder that holds inf/ (message files, gui.ini), templates/ and scenarios/.
std::string KitDataDirectory(const std::string& programDir);

}  // namespace qel::host
