#pragma once
// The window handle the host gives its components (HostContext offset 44).
#include <cstdint>

namespace qel::host {

// On Windows a hidden top-level window of the calling thread, which owns the
// components' dialogs; elsewhere, or when no window can be made, a value that
// stands for one.
uint32_t MakeHostWindow();

}  // namespace qel::host
