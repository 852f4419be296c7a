/*
 * Finds the directory the library was loaded from by asking the dynamic linker which object holds
 * one of its own functions.
 */
#include <dlfcn.h>

#include "../module_path.h"

namespace qel::host {

std::string LibraryDirectory() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LibraryDirectory), &info) || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

char PathSeparator() { return '/'; }

}  // namespace qel::host
