#pragma once
// What the system says of its display, for the dialog look; 0 when it says
// nothing (the caller then takes its default).
#include <cstdint>

namespace qel::host {
int32_t SystemScreenWidth();
int32_t SystemBitsPerPixel();
}  // namespace qel::host
