// The Qt views live in a library of their own beside the module
// (qelfpf_qt), loaded when a page is first shown: a host that never opens
// the dialog never loads Qt. Once loaded it stays, as the application
// object it may have made does.
#include "ui/view_factory.h"

#include <dlfcn.h>

#include <string>

#include "qel/platform/system.h"
#include "view/qt_views.h"

namespace qel::ui {

namespace {

struct QtViews {
  QelQtCreatePropertyPageFn page = nullptr;
  QelQtCreateGenericPageFn generic = nullptr;
};

const QtViews& Views() {
  static const QtViews views = [] {
    QtViews found;
    const std::string path =
        platform::ModuleDirectoryOf(reinterpret_cast<const void*>(&CreatePropertyPageView)) + QEL_QT_VIEWS_FILE;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) return found;
    found.page = reinterpret_cast<QelQtCreatePropertyPageFn>(dlsym(library, "QelQtCreatePropertyPage"));
    found.generic = reinterpret_cast<QelQtCreateGenericPageFn>(dlsym(library, "QelQtCreateGenericPage"));
    return found;
  }();
  return views;
}

}  // namespace

std::unique_ptr<PropertyPageView> CreatePropertyPageView(const ViewOwner&) {
  const QtViews& views = Views();
  return std::unique_ptr<PropertyPageView>(views.page ? views.page() : nullptr);
}

std::unique_ptr<GenericPageView> CreateGenericPageView(const ViewOwner&) {
  const QtViews& views = Views();
  return std::unique_ptr<GenericPageView>(views.generic ? views.generic() : nullptr);
}

}  // namespace qel::ui
