#pragma once
// The Win32 page views, made by the view factory.
#include <windows.h>

#include <memory>

#include "ui/property_view.h"

namespace qel::ui::win32 {

// owner: the host's window, or null.
std::unique_ptr<ui::PropertyPageView> MakePropertyPageView(HWND owner);
std::unique_ptr<ui::GenericPageView> MakeGenericPageView(HWND owner);

}  // namespace qel::ui::win32
