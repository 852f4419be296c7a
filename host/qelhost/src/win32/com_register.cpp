/*
 * Makes the driver's COM class point at the emulator library in the program directory. The
 * registered path is compared first, and only a mismatch loads the library and runs its own
 * DllRegisterServer.
 */
#include <windows.h>

#include <string>

#include "com_register.h"
#include "qel/fprn.h"
#include "qel/platform/com.h"
#include "qel/platform/system.h"

namespace qel::host {
namespace {

constexpr const char* kEmulatorFile = "fprnemu.dll";

// The server path registered for the driver's CLSID, empty when none.
std::string RegisteredServer() {
  const std::string key = "CLSID\\" + platform::GuidToText(CLSID_FprnM45) + "\\InprocServer32";
  char path[MAX_PATH * 2] = {};
  // In bytes; a path too long for the buffer makes the call fail and so counts as not registered.
  DWORD size = sizeof(path);
  if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
    return std::string();
  return path;
}

}  // namespace

bool EnsureComServerRegistered(const std::string& programDir, std::string* error) {
  const std::string server = programDir + kEmulatorFile;
  // Case is ignored, as in Windows paths; a copy registered from another directory does not match
  // and is replaced.
  if (lstrcmpiA(RegisteredServer().c_str(), server.c_str()) == 0) return true;
  std::string loadError;
  void* library = platform::LoadLibraryFile(server, &loadError);
  if (!library) {
    *error = "cannot load " + server + ": " + loadError;
    return false;
  }
  using RegisterFn = HRESULT(STDAPICALLTYPE*)();
  auto reg = reinterpret_cast<RegisterFn>(platform::LibrarySymbol(library, "DllRegisterServer"));
  // The call must finish before the library is freed, since reg points into it. A missing export
  // becomes E_FAIL and takes the same error path.
  const HRESULT hr = reg ? reg() : E_FAIL;
  platform::FreeLibraryFile(library);
  if (FAILED(hr)) {
    *error = server + ": DllRegisterServer failed";
    return false;
  }
  return true;
}

}  // namespace qel::host
