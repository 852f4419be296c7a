#pragma once
// Building blocks of an in-process COM server: the class object and the
// DllGetClassObject of a server with one class.
#include <atomic>
#include <new>

#include "qel/com_types.h"

namespace qel::platform {

// One static instance per class for the life of the library, so it counts no
// references. Object starts with one reference; aggregation is refused.
template <typename Object>
class ClassFactory final : public IClassFactory {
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
    Object* created = new (std::nothrow) Object();
    if (!created) return E_OUTOFMEMORY;
    const HRESULT hr = created->QueryInterface(riid, object);
    created->Release();  // the caller's reference, if any, keeps it alive
    return hr;
  }
  HRESULT QEL_CALL LockServer(int lock) override {
    locks_ += lock ? 1 : -1;
    return S_OK;
  }

  // LockServer calls not yet undone, for DllCanUnloadNow.
  long Locks() const { return locks_; }

 private:
  std::atomic<long> locks_{0};
};

// DllGetClassObject of a server whose one class is `served`.
inline HRESULT GetClassObject(IClassFactory& factory, REFCLSID served, REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != served) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(riid, object);
}

}  // namespace qel::platform
