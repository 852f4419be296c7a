/*
 * Routes the emulator's tape lines to the host's sink, storing it before the callback is
 * registered and dropping it after the callback is removed.
 */
#include <memory>
#include <mutex>

#include "fprnemu/control.h"
#include "links.h"

namespace qel::host {
namespace {

std::mutex g_sinkMutex;
std::shared_ptr<TapeSink> g_sink;

void QEL_CALL OnTapeLine(void*, int device, const char* utf8Line) {
  std::shared_ptr<TapeSink> sink;
  {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    // The copy keeps the sink alive if shutdown resets it meanwhile, and the call then runs
    // without the lock held.
    sink = g_sink;
  }
  // Device 2 printing "TOTAL" gives "#2 TOTAL"; device 1 gets no prefix.
  if (sink && *sink && utf8Line) (*sink)((device == 1 ? std::string() : "#" + std::to_string(device) + " ") + utf8Line);
}

}  // namespace

bool EmulatorSetUp(const std::string& stateDirectory, TapeSink sink, std::string* error) {
  if (FprnEmuSetStateDirectory(stateDirectory.c_str()) != 0) {
    if (error) *error = "cannot use " + stateDirectory + " for the printer's state";
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::make_shared<TapeSink>(std::move(sink));
  }
  FprnEmuSetTapeSink(&OnTapeLine, nullptr);
  return true;
}

void EmulatorShutDown() {
  FprnEmuSetTapeSink(nullptr, nullptr);
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink.reset();
}

}  // namespace qel::host
