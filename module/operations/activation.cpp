#include "operations/activation.h"

#include <cmath>

#include "fp/cqelfp.h"
#include "framework/errors.h"
#include "operations/device_registry.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"

namespace qel {

namespace {

constexpr int32_t kModeRegistration = 1, kModeProgramming = 4;

const std::string& DefaultDescription() {
  static const std::string text = platform::Utf8ToCp1251("ФР Феликс");
  return text;
}

// Holds the printer about to be opened for this component; one open in
// another component fails the activation with a text naming both.
void HoldDevice(CQELFP& fp, __QEL_ERROR_INFO& block) {
  const int32_t device = fp.Settings().AtolDeviceNumber;
  int32_t holder = 0;
  if (DeviceRegistry::Hold(&fp, fp.ObjectID, device, &holder)) return;
  const std::string text =
      FillPlaceholders(fp.LoadMessage(kMessagePrinterInUse,
                                      "The fiscal printer on device %s is already open in component %s."),
                       {std::to_string(device), std::to_string(holder)});
  fp.WriteLog(text);
  SetFailure(block, kErrorPrinterInUse, kClassModule, text);
  throw ErrorCode{kErrorPrinterInUse};
}

void SetProgrammingMode(CQELFP& fp, __QEL_ERROR_INFO& block) {
  fp.Driver.IntParam1 = kModeProgramming;
  fp.Driver.TextParam = fp.Settings().SAPassword;
  fp.Driver.CheckedCallWithRetry(block, ocSetMode, "ocSetMode", 58, "Failed to set programming mode.",
                                 kErrorProgrammingMode);
}

void WriteCaptions(CQELFP& fp, __QEL_ERROR_INFO& block, const std::vector<CTextLine>& lines, int count, int base) {
  for (int i = 0; i < count; ++i) {
    fp.Driver.IntParam1 = base + i;
    fp.Driver.TextParam = i < static_cast<int>(lines.size()) ? PrepareCaption(lines[i].Text) : std::string();
    fp.Driver.CheckedCallWithRetry(block, ocSetCaption, "ocSetCaption", 57,
                                   "Failed to set caption in fiscal printer.", kErrorSetCaption);
  }
}

}  // namespace

std::string PrepareCaption(const std::string& line) {
  if (line == " ") return std::string();
  std::string text = line;
  for (char& c : text)
    if (static_cast<unsigned char>(c) == 0x95) c = '\t';
  return text;
}

long long ClockDifferenceMinutes(double a, double b) {
  const double difference = std::fabs(a - b);
  const double days = std::trunc(difference);
  // The tiny bias keeps an exact half minute from falling below .5 in binary.
  const double minutes = std::floor((difference - days) * 1440.0 + 0.5 + 1e-9);
  return static_cast<long long>(days) * 1440 + static_cast<long long>(minutes);
}

double ReadPrinterClock(CQELFP& fp, __QEL_ERROR_INFO& block) {
  fp.Driver.CheckedCall(block, ocGetAttr, "ocGetShortECRStatus");
  return fp.Driver.PrinterDate + fp.Driver.PrinterTime;
}

void SetPrinterClock(CQELFP& fp, __QEL_ERROR_INFO& block, double dateTime) {
  fp.Driver.PrinterDate = dateTime;
  fp.Driver.CheckedCall(block, ocSetDateTime, "acSetTime");
}

bool ShiftTimeCheck(CQELFP& fp) {
  fp.Driver.RunCommand(ocGetShortECRStatus);
  fp.Device.ShiftOverdue = fp.Driver.ECRError == kShiftOverdueError;
  return fp.Device.ShiftOverdue;
}

void ClockCheck(CQELFP& fp, __QEL_ERROR_INFO& block) {
  const CQELFPCfg& settings = fp.Settings();
  if (!settings.CheckTimeMatch) {
    fp.Device.ClockMismatch = false;
    return;
  }
  const double printer = ReadPrinterClock(fp, block);
  const double workstation = platform::SystemClock().Now();
  fp.Device.ClockMismatch = ClockDifferenceMinutes(printer, workstation) > settings.TimeMatchDelta;
  if (!fp.Device.ClockMismatch) return;
  const std::string text =
      FillPlaceholders(fp.LoadMessage(46,
                                      "Date//Time mismatch in fiscal printer and POS. \nDate//Time in fiscal "
                                      "printer: %s. \nDate//Time in POS: %s."),
                       {platform::FormatDateTime(printer), platform::FormatDateTime(workstation)});
  fp.DialogBoxById(&block, 4, "Error", -1, text.c_str(), 0, kButtonsOk, 0, 0);
}

void ActivatePrinter(CQELFP& fp, InitRequest* request) {
  __QEL_ERROR_INFO& block = request->Error;
  CDriverCommands& driver = fp.Driver;
  DeviceState& device = fp.Device;
  fp.WriteLog("Activate begin");
  if (!device.DriverCreated) {
    driver.RunCommand(ocCreateDriver);
    device.DriverCreated = true;
  }
  if (!fp.Active) {
    if (!device.DeviceOpen) {
      HoldDevice(fp, block);
      try {
        driver.CheckedCallWithRetry(block, ocActivate, "ocActivate", 19, "Failed to open fiscal printer.",
                                    kErrorOpenPrinter);
      } catch (...) {
        DeviceRegistry::Release(&fp);
        throw;
      }
    }
    device.DeviceOpen = true;
    if (device.DeviceDescription.empty()) device.DeviceDescription = DefaultDescription();
    fp.Active = true;
  }
  driver.CheckedCall(block, ocGetShortECRStatus, "ocGetShortECRStatus");
  if (driver.IntParam1 == kModeRegistration && driver.IntParam3 != 0)
    driver.CheckedCallWithRetry(block, ocCancelCheck, "ocCancelCheck", 39, "Failed to void receipt.",
                                kErrorVoidReceipt);
  ClockCheck(fp, block);
  driver.CheckedCall(block, ocGetShortECRStatus, "ocGetShortECRStatus");
  if (driver.IntParam4 != 0 && ShiftTimeCheck(fp)) {
    fp.DialogBoxById(&block, 4, "Error", 17, "Session time limit exceeded in fiscal printer.", 0, kButtonsOk, 0, 0);
    return;
  }
  driver.CheckedCall(block, ocGetAttr, "ocGetAttr");
  const auto& attributes = driver.Attributes;
  auto attribute = [&](size_t i) { return i < attributes.size() ? attributes[i] : std::string(); };
  device.SerialNumber = attribute(0);
  device.MachineNumber = attribute(1);
  device.DeviceDescription = attribute(2);
  device.TaxpayerID = attribute(3);
  SetProgrammingMode(fp, block);
  WriteCaptions(fp, block, fp.Settings().HeaderLines, 5, kHeaderCaptionBase);
  SetProgrammingMode(fp, block);
  WriteCaptions(fp, block, fp.Settings().FooterLines, 3, kFooterCaptionBase);
  fp.WriteLog("Activate end");
}

// A refusal of the operation lock (an operation of this component runs, and
// the caller is the thread it needs) is a failure like any other: written
// into the block, never raised.
void DeactivatePrinter(CQELFP& fp, InitRequest* request) {
  fp.WriteLog("Deactivate begin");
  try {
    OperationLock::Guard guard(fp.Driver.RunLock);
    if (fp.Device.DeviceOpen) {
      fp.Driver.CheckedCall(request->Error, ocDeactivate, "ocDeactivate");
      fp.Device.DeviceOpen = false;
      DeviceRegistry::Release(&fp);
      fp.Active = false;
    }
  } catch (...) {
    SetFailure(request->Error, err::kLifecycle, kClassBoundary);
  }
  fp.WriteLog("Deactivate end");
}

void SuspendPrinter(CQELFP& fp, InitRequest* request) {
  try {
    OperationLock::Guard guard(fp.Driver.RunLock);
    if (fp.Device.DeviceOpen) {
      fp.Driver.CheckedCall(request->Error, ocDeactivate, "ocDeactivate");
      fp.Device.DeviceOpen = false;
      DeviceRegistry::Release(&fp);
    }
  } catch (...) {
    SetFailure(request->Error, err::kLifecycle, kClassBoundary);
  }
}

}  // namespace qel
