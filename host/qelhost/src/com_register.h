#pragma once
// The printer emulator is an in-process COM server. On Windows it must be
// registered under the driver's CLSID before the module can create it; on
// POSIX the module finds it in com/ beside itself and nothing is needed.
#include <string>

namespace qel::host {

// programDir: the host program's directory (with separator), where the
// emulator library lies.
bool EnsureComServerRegistered(const std::string& programDir, std::string* error);

}  // namespace qel::host
