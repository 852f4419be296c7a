// In-process COM server entry points and the class factory of FprnM45.
#include "driver_object.h"
#include "qel/fprn.h"
#include "qel/platform/com_server.h"

namespace qel::emulator {
namespace {

// One factory for the life of the library: it holds no state.
platform::ClassFactory<DriverObject> g_factory;

}  // namespace
}  // namespace qel::emulator

extern "C" QEL_EXPORT HRESULT QEL_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  return qel::platform::GetClassObject(qel::emulator::g_factory, CLSID_FprnM45, clsid, riid, object);
}

extern "C" QEL_EXPORT HRESULT QEL_CALL DllCanUnloadNow() {
  return qel::emulator::g_liveObjects == 0 && qel::emulator::g_factory.Locks() == 0 ? S_OK : S_FALSE;
}
