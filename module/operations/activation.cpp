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
  const FiscalError& failure = fiscal_err::kPrinterInUse;
  const std::string text =
      FillPlaceholders(fp.LoadMessage(failure.message, failure.text), {std::to_string(device), std::to_string(holder)});
  fp.WriteLog(text);
  SetFailure(block, failure.code, kClassModule, text);
  throw ErrorCode{failure.code};
}

void SetProgrammingMode(CQELFP& fp, __QEL_ERROR_INFO& block) {
  fp.Driver.IntParam1 = kModeProgramming;
  fp.Driver.TextParam = fp.Settings().SAPassword;
  fp.Driver.CheckedCallWithRetry(block, ocSetMode, "ocSetMode", fiscal_err::kProgrammingMode);
}

void WriteCaptions(CQELFP& fp, __QEL_ERROR_INFO& block, const std::vector<CTextLine>& lines, int count, int base) {
  for (int i = 0; i < count; ++i) {
    fp.Driver.IntParam1 = base + i;
    fp.Driver.TextParam = i < static_cast<int>(lines.size()) ? PrepareCaption(lines[i].Text) : std::string();
    fp.Driver.CheckedCallWithRetry(block, ocSetCaption, "ocSetCaption", fiscal_err::kSetCaption);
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
  const std::string text = FillPlaceholders(fp.LoadMessage(msg::kClocksApart.number, msg::kClocksApart.text),
                                            {platform::FormatDateTime(printer), platform::FormatDateTime(workstation)});
  fp.DialogBoxById(&block, msg::kError.number, msg::kError.text, kNoMessage, text.c_str(), 0, kButtonsOk, 0, 0);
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
        driver.CheckedCallWithRetry(block, ocActivate, "ocActivate", fiscal_err::kOpenPrinter);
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
    driver.CheckedCallWithRetry(block, ocCancelCheck, "ocCancelCheck", fiscal_err::kVoidReceipt);
  ClockCheck(fp, block);
  driver.CheckedCall(block, ocGetShortECRStatus, "ocGetShortECRStatus");
  if (driver.IntParam4 != 0 && ShiftTimeCheck(fp)) {
    fp.DialogBoxById(&block, msg::kError.number, msg::kError.text, msg::kShiftOverdue.number, msg::kShiftOverdue.text,
                     0, kButtonsOk, 0, 0);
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
