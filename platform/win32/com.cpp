/*
 * Passes string, object and apartment calls straight to Windows OLE, so results and ownership
 * rules are those of the system.
 */
#include "qel/platform/com.h"

#include <ole2.h>

namespace qel::platform {

BSTR AllocBstr(const QEL_OLECHAR* text) { return text ? SysAllocString(text) : nullptr; }
BSTR AllocBstrLen(const QEL_OLECHAR* text, unsigned length) { return SysAllocStringLen(text, length); }
void FreeBstr(BSTR text) { SysFreeString(text); }
unsigned BstrLen(BSTR text) { return SysStringLen(text); }

HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object,
                       const void* /*callerAddress*/) {
  return ::CoCreateInstance(clsid, outer, context, iid, object);
}

HRESULT RunObject(IUnknown* object) { return OleRun(object); }

// S_FALSE, for a thread already initialised this way, also counts as success and needs its own
// matching ComUninitializeThread.
bool ComInitializeThread() { return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
void ComUninitializeThread() { CoUninitialize(); }

}  // namespace qel::platform
