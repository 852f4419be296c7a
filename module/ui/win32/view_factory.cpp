#include "ui/view_factory.h"

#include "page_views.h"

namespace qel::ui {

// The host's window handle owns the dialog; one that names no window (a
// host without windows) leaves it unowned.
namespace {
HWND OwnerWindow(const ViewOwner& owner) {
  HWND window = static_cast<HWND>(owner.window);
  return window && IsWindow(window) ? window : nullptr;
}
}  // namespace

std::unique_ptr<PropertyPageView> CreatePropertyPageView(const ViewOwner& owner) {
  return win32::MakePropertyPageView(OwnerWindow(owner));
}
std::unique_ptr<GenericPageView> CreateGenericPageView(const ViewOwner& owner) {
  return win32::MakeGenericPageView(OwnerWindow(owner));
}

}  // namespace qel::ui
