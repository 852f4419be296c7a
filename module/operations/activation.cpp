/*
 * Brings the printer from closed to ready for an operation, and back to closed. Activation
 * reserves the device in the registry, opens it, voids a receipt left open, checks the clock and
 * the shift, then takes over the attributes and writes the captions. Steps talk to the driver
 * through fields of one shared object, so arguments are set just before a command and answers read
 * right after it. DeviceOpen and the registry hold belong together: ClosePrinter drops both once
 * the printer has accepted the close.
 */
#include "operations/activation.h"

#include <cmath>

#include "driver/device_registry.h"
#include "driver/printer_steps.h"
#include "framework/errors.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"

namespace qel {

namespace {

// Converted once, on the first call; DeviceDescription is kept in cp1251.
const std::string& DefaultDescription() {
  static const std::string text = platform::Utf8ToCp1251("ФР Феликс");
  return text;
}

// Holds the printer about to be opened for this component (its device state
// names it in the registry); one open in another component fails the
// activation with a text naming both.
void HoldDevice(OperationContext& ctx, __QEL_ERROR_INFO& block) {
  ComponentServices& component = ctx.Services();
  const int32_t device = ctx.Settings().AtolDeviceNumber;
  int32_t holder = 0;
  if (DeviceRegistry::Hold(&ctx.Device(), component.Id(), device, &holder)) return;
  const std::string text =
      component.FailureText(fiscal_err::kPrinterInUse, {std::to_string(device), std::to_string(holder)});
  component.WriteLog(text);
  // The block gets the full text before the throw, because the ErrorCode raised next carries the
  // number alone.
  SetFailure(block, fiscal_err::kPrinterInUse.code, kClassModule, text);
  throw ErrorCode{fiscal_err::kPrinterInUse.code};
}

void SetProgrammingMode(OperationContext& ctx, __QEL_ERROR_INFO& block) {
  SetMode(ctx.Driver(), block, kModeProgramming, ctx.Settings().SAPassword, fiscal_err::kProgrammingMode);
}

// Walks the caption slots, not the lines: surplus lines are dropped and slots without a line are
// written empty. With two header lines and base 72, slots 72 and 73 get text and 74 to 76 are
// blanked.
void WriteCaptions(CDriverCommands& driver, __QEL_ERROR_INFO& block, const std::vector<CTextLine>& lines, int count,
                   int base) {
  for (int i = 0; i < count; ++i) {
    driver.IntParam1 = base + i;
    driver.TextParam = i < static_cast<int>(lines.size()) ? PrepareCaption(lines[i].Text) : std::string();
    driver.CheckedCallWithRetry(block, ocSetCaption, "ocSetCaption", fiscal_err::kSetCaption);
  }
}

// Closes an open printer; true when it did. A refusal of the operation lock
// (an operation of this component runs, and the caller is the thread it
// needs) is a failure like any other: written into the block, never raised.
bool ClosePrinter(OperationContext& ctx, __QEL_ERROR_INFO& block) {
  // The guard is taken inside the try, so that a refused lock ends in the catch below too.
  try {
    OperationLock::Guard guard(ctx.Driver().RunLock);
    DeviceState& device = ctx.Device();
    if (!device.DeviceOpen) return false;
    // If this throws, DeviceOpen and the registry hold stay as they were, so a later close tries
    // again.
    ctx.Driver().CheckedCall(block, ocDeactivate, "ocDeactivate");
    device.DeviceOpen = false;
    DeviceRegistry::Release(&device);
    return true;
  } catch (...) {
    SetFailure(block, err::kLifecycle, kClassBoundary);
    return false;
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

double ReadPrinterClock(OperationContext& ctx, __QEL_ERROR_INFO& block) {
  CDriverCommands& driver = ctx.Driver();
  driver.CheckedCall(block, ocGetAttr, "ocGetShortECRStatus");
  return driver.PrinterDate + driver.PrinterTime;
}

void SetPrinterClock(OperationContext& ctx, __QEL_ERROR_INFO& block, double dateTime) {
  ctx.Driver().PrinterDate = dateTime;
  ctx.Driver().CheckedCall(block, ocSetDateTime, "acSetTime");
}

bool ShiftTimeCheck(OperationContext& ctx) {
  ctx.Driver().RunCommand(ocGetShortECRStatus);
  // The error is inspected here instead of going through CheckedCall, so an overdue shift comes
  // back as a result, and any other code counts as not overdue.
  ctx.Device().ShiftOverdue = ctx.Driver().ECRError == kShiftOverdueError;
  return ctx.Device().ShiftOverdue;
}

void ClockCheck(OperationContext& ctx, __QEL_ERROR_INFO& block) {
  const CQELFPCfg& settings = ctx.Settings();
  DeviceState& device = ctx.Device();
  if (!settings.CheckTimeMatch) {
    // With the check switched off, a mismatch from an earlier activation must not linger.
    device.ClockMismatch = false;
    return;
  }
  const double printer = ReadPrinterClock(ctx, block);
  const double workstation = platform::SystemClock().Now();
  // Strictly greater: with a delta of 5, five minutes pass and six are reported. A mismatch only
  // shows a dialog; activation goes on.
  device.ClockMismatch = ClockDifferenceMinutes(printer, workstation) > settings.TimeMatchDelta;
  if (!device.ClockMismatch) return;
  ComponentServices& component = ctx.Services();
  const std::string text = FillPlaceholders(component.LoadMessage(msg::kClocksApart.number, msg::kClocksApart.text),
                                            {platform::FormatDateTime(printer), platform::FormatDateTime(workstation)});
  component.DialogBoxById(&block, msg::kError.number, msg::kError.text, kNoMessage, text.c_str(), 0, kButtonsOk, 0, 0);
}

void ActivatePrinter(OperationContext& ctx, __QEL_ERROR_INFO& block, std::atomic<bool>& active) {
  ComponentServices& component = ctx.Services();
  CDriverCommands& driver = ctx.Driver();
  DeviceState& device = ctx.Device();
  component.WriteLog("Activate begin");
  if (!device.DriverCreated) {
    driver.RunCommand(ocCreateDriver);
    device.DriverCreated = true;
  }
  if (!active) {
    if (!device.DeviceOpen) {
      HoldDevice(ctx, block);
      try {
        driver.CheckedCallWithRetry(block, ocActivate, "ocActivate", fiscal_err::kOpenPrinter);
      } catch (...) {
        // Without this, a printer that failed to open would stay reserved for this component.
        DeviceRegistry::Release(&device);
        throw;
      }
    }
    device.DeviceOpen = true;
    if (device.DeviceDescription.empty()) device.DeviceDescription = DefaultDescription();
    active = true;
  }
  ReadStatus(driver, block);
  VoidReceiptLeftOpen(driver, block);
  ClockCheck(ctx, block);
  // Read again because the steps since the first read used the same driver; IntParam4 below has to
  // come from a fresh status.
  ReadStatus(driver, block);
  if (driver.IntParam4 != 0 && ShiftTimeCheck(ctx)) {
    component.DialogBoxById(&block, msg::kError.number, msg::kError.text, msg::kShiftOverdue.number,
                            msg::kShiftOverdue.text, 0, kButtonsOk, 0, 0);
    // Leaves without raising: the component stays active with its printer open, but attributes and
    // captions are not touched.
    return;
  }
  driver.CheckedCall(block, ocGetAttr, "ocGetAttr");
  TakeAttributes(device, driver.Attributes);
  SetProgrammingMode(ctx, block);
  WriteCaptions(driver, block, ctx.Settings().HeaderLines, 5, kHeaderCaptionBase);
  SetProgrammingMode(ctx, block);
  WriteCaptions(driver, block, ctx.Settings().FooterLines, 3, kFooterCaptionBase);
  component.WriteLog("Activate end");
}

void DeactivatePrinter(OperationContext& ctx, __QEL_ERROR_INFO& block, std::atomic<bool>& active) {
  ctx.Services().WriteLog("Deactivate begin");
  // The mark survives a failed close, so the component still counts as active and can be
  // deactivated again.
  if (ClosePrinter(ctx, block)) active = false;
  ctx.Services().WriteLog("Deactivate end");
}

// Gets no active mark and so cannot change it; only the printer and its registry hold are given
// up.
void SuspendPrinter(OperationContext& ctx, __QEL_ERROR_INFO& block) { ClosePrinter(ctx, block); }

}  // namespace qel
