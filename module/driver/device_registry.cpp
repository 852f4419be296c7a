/*
 * Keeps a process-wide table of which owner holds which printer, so that two owners cannot hold
 * the same device number at once.
 */
#include "driver/device_registry.h"

#include <map>

#include "framework/process_registry.h"

namespace qel {

namespace {

struct Held {
  int32_t device;
  int32_t objectId;
};
using OpenDevices = std::map<const void*, Held>;

// Components destroyed at unload still let go of their printer.
constinit ProcessRegistry<OpenDevices> g_openDevices;

}  // namespace

bool DeviceRegistry::Hold(const void* owner, int32_t objectId, int32_t device, int32_t* holder) {
  return g_openDevices.With([&](OpenDevices& open) {
    for (const auto& [other, held] : open) {
      if (other != owner && held.device == device) {
        if (holder) *holder = held.objectId;
        return false;
      }
    }
    // Assignment replaces the owner's earlier entry: going from device 1 to 2 frees 1.
    open[owner] = Held{device, objectId};
    return true;
  });
}

void DeviceRegistry::Release(const void* owner) {
  g_openDevices.With([&](OpenDevices& open) { open.erase(owner); });
}

}  // namespace qel
