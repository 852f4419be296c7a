#pragma once
// What the component knows about its printer between operations.
#include <string>

namespace qel {

struct DeviceState {
  bool DriverCreated = false;   // driver command 13 has run
  bool DeviceOpen = false;      // the printer is open
  bool ShiftOverdue = false;    // the open shift ran past the printer's time limit
  bool ClockMismatch = false;   // the last activation found the clocks too far apart
  std::string DeviceDescription;  // cp1251
  std::string TaxpayerID;
  std::string MachineNumber;
  std::string SerialNumber;
};

}  // namespace qel
