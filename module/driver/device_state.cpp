/*
 * Copies the attribute list into named device fields and raises an error when the clock mismatch
 * flag is set.
 */
#include "driver/device_state.h"

#include "framework/errors.h"

namespace qel {

void TakeAttributes(DeviceState& device, const std::vector<std::string>& attributes) {
  // A short list gives empty strings for the missing positions, not an out-of-range read.
  auto attribute = [&](size_t i) { return i < attributes.size() ? attributes[i] : std::string(); };
  device.SerialNumber = attribute(0);
  device.MachineNumber = attribute(1);
  device.DeviceDescription = attribute(2);
  device.TaxpayerID = attribute(3);
}

void RefuseOnClockMismatch(const DeviceState& device, __QEL_ERROR_INFO& block) {
  if (device.ClockMismatch) RaiseWithText(block, fiscal_err::kClockMismatch);
}

}  // namespace qel
