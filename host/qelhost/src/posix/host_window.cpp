#include "host_window.h"

namespace qel::host {

// No window system of our own: the value stands for the host's main window.
uint32_t MakeHostWindow() { return 0x00010010; }

}  // namespace qel::host
