/*
 * Finds the directory of the module that contains this code, not that of the host program.
 */
#include <windows.h>

#include "../module_path.h"

namespace qel::host {

std::string LibraryDirectory() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&LibraryDirectory), &module))
    return {};
  char path[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut, so it counts as unknown.
  if (n == 0 || n >= MAX_PATH) return {};
  std::string text(path, n);
  size_t sep = text.find_last_of("\\/");
  return sep == std::string::npos ? std::string(".\\") : text.substr(0, sep + 1);
}

char PathSeparator() { return '\\'; }

}  // namespace qel::host
