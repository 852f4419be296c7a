#include "emulator_link.h"

#include "fprnemu/control.h"
#include "qel/com_types.h"
#include "qel/platform/system.h"

namespace qel::abitest {
namespace {

// Where the OS creates in-process servers from a registry, the emulator
// registers itself (its DllRegisterServer); where it is found by file name,
// it exports none and nothing is needed.
bool RegisterServerOnce(const std::string& programDir, std::string* error) {
  static bool registered = false;
  if (registered) return true;
  void* library = platform::LoadLibraryFile(programDir + QEL_ABI_EMULATOR_FILE, error);
  if (!library) return false;
  using RegisterFn = HRESULT(QEL_CALL*)();
  auto reg = reinterpret_cast<RegisterFn>(platform::LibrarySymbol(library, "DllRegisterServer"));
  const bool ok = !reg || SUCCEEDED(reg());
  platform::FreeLibraryFile(library);
  if (!ok && error) *error = "DllRegisterServer of the emulator failed";
  registered = ok;
  return ok;
}

}  // namespace

bool EmulatorSetUp(const std::string& programDir, const std::string& stateDir, std::string* error) {
  if (!RegisterServerOnce(programDir, error)) return false;
  if (FprnEmuSetStateDirectory(stateDir.c_str()) != 0) {
    if (error) *error = "emulator state directory " + stateDir;
    return false;
  }
  FprnEmuReset();
  return true;
}

void EmulatorShutDown() {
  FprnEmuClearFaults();
  FprnEmuSetStateDirectory(nullptr);
}

void EmulatorFail(const char* method, int32_t resultCode) { FprnEmuFailAlways(method, resultCode); }
void EmulatorClearFaults() { FprnEmuClearFaults(); }

}  // namespace qel::abitest
