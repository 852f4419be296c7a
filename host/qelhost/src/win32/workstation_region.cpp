#include "workstation_region.h"

namespace qel::host {

// The user's regional settings belong to the user; a host does not change them.
bool SetWorkstationRegion(uint16_t) { return false; }

}  // namespace qel::host
