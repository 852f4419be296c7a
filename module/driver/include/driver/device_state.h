#pragma once
// What the component knows about its printer between operations.
#include <string>
#include <vector>

#include "qel/host_records.h"

namespace qel {

struct DeviceState {
  bool DriverCreated = false;     // driver command 13 has run
  bool DeviceOpen = false;        // the printer is open
  bool ShiftOverdue = false;      // the open shift ran past the printer's time limit
  bool ClockMismatch = false;     // the last activation found the clocks too far apart
  std::string DeviceDescription;  // cp1251
  std::string TaxpayerID;
  std::string MachineNumber;
  std::string SerialNumber;
};

// The printer's identity from the attributes command 6 read (serial number,
// machine number, description, taxpayer number); a missing one is empty.
void TakeAttributes(DeviceState& device, const std::vector<std::string>& attributes);

// Refuses what must not print while the clocks of the printer and the
// workstation are apart: fiscal_err::kClockMismatch with its text.
void RefuseOnClockMismatch(const DeviceState& device, __QEL_ERROR_INFO& block);

}  // namespace qel
