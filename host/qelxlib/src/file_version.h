#pragma once
// The version numbers and maker's text of a file, from what the system keeps
// in library files: a version resource on Windows, the module's embedded
// version block elsewhere.
#include <cstdint>
#include <string>

#include "qel/dialog_records.h"

namespace qel::host {
// Fills the zeroed record; false when the file cannot be read or carries no
// version. `language` picks the maker's text where the file has several.
bool ReadFileVersion(const std::string& path, uint16_t language, __QEL_FILE_VERSION* version);
}  // namespace qel::host
