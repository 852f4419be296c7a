#pragma once
// The toolkit views of the dialogs. CMake builds the factory of the system's
// toolkit: module/ui/qt on Linux, module/ui/win32 on Windows, with the same
// file names. A factory that has no view for the system returns none; the
// component then reports that the dialog is not available.
#include <memory>

#include "ui/property_view.h"

namespace qel::ui {

struct ViewOwner {
  // The host window that owns the dialog (an HWND on Windows); may be null.
  void* window = nullptr;
};

std::unique_ptr<PropertyPageView> CreatePropertyPageView(const ViewOwner& owner);
std::unique_ptr<GenericPageView> CreateGenericPageView(const ViewOwner& owner);

}  // namespace qel::ui
