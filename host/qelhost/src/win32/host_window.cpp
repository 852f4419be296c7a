/*
 * Creates a hidden 640 by 480 window and returns its handle as a 32-bit number, or a fixed nonzero
 * number when the class or window cannot be made.
 */
#include "host_window.h"

#include <windows.h>

namespace qel::host {
namespace {
constexpr uint32_t kStandIn = 0x00010010;
}  // namespace

uint32_t MakeHostWindow() {
  // Registered once per process; a failed registration is remembered too.
  static const ATOM windowClass = [] {
    WNDCLASSEXW main{};
    main.cbSize = sizeof main;
    main.lpfnWndProc = &DefWindowProcW;
    main.hInstance = GetModuleHandleW(nullptr);
    main.lpszClassName = L"QelHostMainWindow";
    return RegisterClassExW(&main);
  }();
  if (!windowClass) return kStandIn;
  HWND window = CreateWindowExW(0, L"QelHostMainWindow", L"qelhost", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                640, 480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Window handles fit in 32 bits on every Windows.
  return window ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)) : kStandIn;
}

}  // namespace qel::host
