// The module's four exports and its form variable; everything behind them is
// the module object.
#include "framework/host_libs.h"
#include "framework/module_object.h"

namespace {

// Created at load with an empty component list; its destructor runs at unload
// and destroys the components the host left behind.
qel::CQELDLL& Module() {
  static qel::CQELDLL module;
  return module;
}

struct ModuleStart {
  ModuleStart() {
    qel::SetHostLibraries(&qel::RealHostLibraries());
    Module();
  }
} moduleStart;

}  // namespace

// On Windows the .def file alone exports, under undecorated names; a
// dllexport there would add the decorated stdcall names as well.
#if defined(_WIN32)
#define QEL_MODULE_EXPORT
#else
#define QEL_MODULE_EXPORT QEL_EXPORT
#endif

extern "C" {

// The property page's form variable: the page lives only inside ShowProperties.
QEL_MODULE_EXPORT void* _QELFPPPForm = nullptr;

QEL_MODULE_EXPORT bool QEL_CALL QELInit(InitRequest* request, void* data, uint32_t dataSize) {
  return Module().Init(request, data, dataSize);
}

QEL_MODULE_EXPORT bool QEL_CALL QELPerform(PerformRequest* request, void* data, uint32_t dataSize) {
  return Module().Perform(request, data, dataSize);
}

QEL_MODULE_EXPORT bool QEL_CALL QELDirectY(DirectRequest* request, void* data, uint32_t dataSize) {
  return Module().Direct(request, data, dataSize);
}

QEL_MODULE_EXPORT bool QEL_CALL QELGetErrorInfo(const __QEL_ERROR_INFO* error, ErrorInfoRequest* info, uint32_t infoSize) {
  return Module().GetErrorInfo(error, info, infoSize);
}

}  // extern "C"
