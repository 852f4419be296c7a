#pragma once
#include <string>

namespace qel::host {
// Directory of this library with a trailing separator; empty if unknown.
std::string LibraryDirectory();
// The separator of this system's paths.
char PathSeparator();
}  // namespace qel::host
