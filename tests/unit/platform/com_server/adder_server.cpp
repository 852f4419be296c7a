// A minimal in-process COM server: one class with one method.
#include <atomic>

#include "qel/platform/com_server.h"
#include "test_com_ids.h"

namespace {

using qel::test::ITestAdder;

class Adder final : public ITestAdder {
 public:
  // Both accepted ids lead to the same ITestAdder pointer. For other ids the out pointer is
  // cleared, so a caller never keeps a stale value.
  HRESULT QEL_CALL QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == qel::test::kIidAdder) {
      *object = static_cast<ITestAdder*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG QEL_CALL AddRef() override { return ++refs_; }
  ULONG QEL_CALL Release() override {
    // The new count is kept in a local because refs_ no longer exists once the object has deleted
    // itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT QEL_CALL Add(LONG a, LONG b, LONG* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }

 private:
  // Starts at 1: the creator holds the first reference and must release it.
  std::atomic<ULONG> refs_{1};
};

qel::platform::ClassFactory<Adder> g_factory;

}  // namespace

// C linkage keeps the exported name undecorated, so a loader can find it by the plain text
// "DllGetClassObject".
extern "C" QEL_EXPORT HRESULT QEL_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return qel::platform::GetClassObject(g_factory, qel::test::kClsidAdder, clsid, riid, object);
}
