/*
 * Implements BSTR strings for POSIX and creates COM objects from shared libraries. A string is one
 * malloc block whose hidden byte count lets BstrLen and FreeBstr work from the character pointer
 * alone. CreateInstance picks a server file, loads it at most once under a mutex, asks its
 * DllGetClassObject for a class factory and has that factory make the object.
 */
#include "qel/platform/com.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "qel/platform/system.h"

#ifndef QEL_INSTALL_LIBDIR
#define QEL_INSTALL_LIBDIR "/usr/local/lib"
#endif

namespace qel::platform {

// A BSTR points just past a 4-byte byte count and ends with a zero character.
namespace {
constexpr size_t kPrefix = sizeof(uint32_t);
}

BSTR AllocBstrLen(const QEL_OLECHAR* text, unsigned length) {
  // Three UTF-16 characters take 6 bytes, in a block of 4 + 6 + 2 = 12.
  const size_t bytes = static_cast<size_t>(length) * sizeof(QEL_OLECHAR);
  // malloc, not calloc: small blocks then come from the thread's cache.
  auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + sizeof(QEL_OLECHAR)));
  if (!block) return nullptr;
  const auto count = static_cast<uint32_t>(bytes);
  std::memcpy(block, &count, kPrefix);
  auto* chars = reinterpret_cast<QEL_OLECHAR*>(block + kPrefix);
  // Null text gives a zeroed string of the asked length.
  if (text)
    std::memcpy(chars, text, bytes);
  else
    std::memset(chars, 0, bytes);
  chars[length] = 0;
  return chars;
}

BSTR AllocBstr(const QEL_OLECHAR* text) {
  if (!text) return nullptr;
  unsigned length = 0;
  while (text[length]) ++length;
  return AllocBstrLen(text, length);
}

void FreeBstr(BSTR text) {
  if (text) std::free(reinterpret_cast<unsigned char*>(text) - kPrefix);
}

unsigned BstrLen(BSTR text) {
  if (!text) return 0;
  uint32_t count = 0;
  // The stored count decides the length, so embedded zero characters are counted too.
  std::memcpy(&count, reinterpret_cast<unsigned char*>(text) - kPrefix, kPrefix);
  return count / sizeof(QEL_OLECHAR);
}

namespace {

std::mutex g_serversMutex;
std::map<std::string, void*> g_servers;  // stay loaded for the life of the process

bool FileExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD /*context*/, REFIID iid, void** object,
                       const void* callerAddress) {
  if (!object) return E_POINTER;
  *object = nullptr;
  const std::string name = "com/" + GuidToText(clsid) + ".so";
  std::string path;
  // The caller's directory comes first, so a server beside the module wins over an installed one.
  // An empty directory is skipped, or the name would resolve against the working directory.
  for (const std::string& dir : {ModuleDirectoryOf(callerAddress), std::string(QEL_INSTALL_LIBDIR "/qel/")}) {
    if (!dir.empty() && FileExists(dir + name)) {
      path = dir + name;
      break;
    }
  }
  if (path.empty()) return REGDB_E_CLASSNOTREG;

  void* library = nullptr;
  {
    // Held while loading but released before the server is called, so a server may itself call
    // CreateInstance without deadlock.
    std::lock_guard<std::mutex> lock(g_serversMutex);
    // Refers to the map entry itself, so storing the handle records it; a failed load erases the
    // entry and the next call tries again.
    void*& loaded = g_servers[path];
    if (!loaded) {
      std::string error;
      loaded = LoadLibraryFile(path, &error);
      if (!loaded) {
        DebugOutput(("COM server " + path + " not loaded: " + error).c_str());
        g_servers.erase(path);
        return static_cast<HRESULT>(0x8007007Eu);  // the module could not be found
      }
    }
    library = loaded;
  }
  const auto getClassObject =
      reinterpret_cast<QEL_DLL_GET_CLASS_OBJECT>(LibrarySymbol(library, "DllGetClassObject"));
  if (!getClassObject) return CLASS_E_CLASSNOTAVAILABLE;

  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;
  hr = factory->CreateInstance(outer, iid, object);
  factory->Release();
  return hr;
}

HRESULT RunObject(IUnknown* /*object*/) { return S_OK; }
bool ComInitializeThread() { return true; }
void ComUninitializeThread() {}

}  // namespace qel::platform
