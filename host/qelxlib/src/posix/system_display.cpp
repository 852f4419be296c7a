#include "../system_display.h"

namespace qel::host {

// No display server is asked: the host tells what its workstation shows.
int32_t SystemScreenWidth() { return 0; }
int32_t SystemBitsPerPixel() { return 0; }

}  // namespace qel::host
