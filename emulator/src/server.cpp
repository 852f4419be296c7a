// In-process COM server entry points and the class factory of FprnM45.
#include <new>

#include "driver_object.h"
#include "qel/fprn.h"

namespace qel::emulator {
namespace {

// One factory for the life of the library: it holds no state.
class Factory final : public IClassFactory {
 public:
  HRESULT QEL_CALL QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG QEL_CALL AddRef() override { return 2; }
  ULONG QEL_CALL Release() override { return 1; }
  HRESULT QEL_CALL CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* driver = new (std::nothrow) DriverObject();
    if (!driver) return E_OUTOFMEMORY;
    const HRESULT hr = driver->QueryInterface(riid, object);
    driver->Release();  // the caller's reference, if any, keeps it alive
    return hr;
  }
  HRESULT QEL_CALL LockServer(int lock) override {
    if (lock) {
      ++g_serverLocks;
    } else {
      --g_serverLocks;
    }
    return S_OK;
  }
};

Factory g_factory;

}  // namespace
}  // namespace qel::emulator

extern "C" QEL_EXPORT HRESULT QEL_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_FprnM45) return CLASS_E_CLASSNOTAVAILABLE;
  return qel::emulator::g_factory.QueryInterface(riid, object);
}

extern "C" QEL_EXPORT HRESULT QEL_CALL DllCanUnloadNow() {
  return qel::emulator::g_liveObjects == 0 && qel::emulator::g_serverLocks == 0 ? S_OK : S_FALSE;
}
