#pragma once
// The printers that live components of this process have open, by device
// number. One printer is driven by one component at a time: a second
// component opening it would mix its commands into the first one's receipts,
// as a real port cannot be opened twice either.
#include <cstdint>

namespace qel {

class DeviceRegistry {
 public:
  // Holds `device` for `owner` (an address that names it while it lives; it
  // lets go of what it held before). False when another owner holds it; then
  // `holder` is that owner's ObjectID.
  static bool Hold(const void* owner, int32_t objectId, int32_t device, int32_t* holder);
  // Lets go of whatever `owner` holds.
  static void Release(const void* owner);
};

}  // namespace qel
