/*
 * Asks Windows for the primary screen's width and its colour depth, which is bits per plane times
 * planes.
 */
#include <windows.h>

#include "../system_display.h"

namespace qel::host {

int32_t SystemScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

int32_t SystemBitsPerPixel() {
  HDC screen = GetDC(nullptr);
  if (!screen) return 0;
  const int bits = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
  ReleaseDC(nullptr, screen);
  return bits;
}

}  // namespace qel::host
