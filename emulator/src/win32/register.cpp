// Self-registration for regsvr32: HKCR\CLSID\{FprnM45}\InprocServer32 names
// this DLL, apartment-threaded.
#include <windows.h>
#include <olectl.h>

#include <string>

#include "qel/fprn.h"
#include "qel/platform/com.h"

namespace {

std::string ClsidKey() { return "CLSID\\" + qel::platform::GuidToText(CLSID_FprnM45); }

// Passes this function's own address, so the lookup finds the module that contains the code, not
// the executable that loaded it. The reference count is left unchanged, so there is no handle to
// free.
std::string ThisModulePath() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&ThisModulePath), &module))
    return {};
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  // A path that does not fit comes back cut off with length MAX_PATH. It is treated like a
  // failure, and the empty result makes DllRegisterServer return E_UNEXPECTED before it touches
  // the registry.
  return length == 0 || length >= MAX_PATH ? std::string() : std::string(path, length);
}

bool SetValue(HKEY key, const char* name, const std::string& value) {
  // REG_SZ data must count its terminating null, hence size() + 1.
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace

extern "C" HRESULT QEL_CALL DllRegisterServer() {
  const std::string path = ThisModulePath();
  if (path.empty()) return E_UNEXPECTED;
  HKEY clsid = nullptr;
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, ClsidKey().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &clsid, nullptr) !=
      ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  bool ok = SetValue(clsid, nullptr, "FprnM45 (qelfpf printer emulator)");
  HKEY server = nullptr;
  ok = ok && RegCreateKeyExA(clsid, "InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &server, nullptr) ==
                 ERROR_SUCCESS;
  // Still null if the description was not written or the subkey could not be created.
  if (server) {
    // A null name sets the key's default value, where COM looks for the DLL path.
    ok = ok && SetValue(server, nullptr, path) && SetValue(server, "ThreadingModel", "Apartment");
    RegCloseKey(server);
  }
  RegCloseKey(clsid);
  return ok ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT QEL_CALL DllUnregisterServer() {
  const LONG rc = RegDeleteTreeA(HKEY_CLASSES_ROOT, ClsidKey().c_str());
  // A key that is already gone counts as success, so unregistering twice works.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}
