/*
 * Asks the printer about its state and judges from the answers whether a command took effect. The
 * Ask functions run a question through AskPrinter and pick out the value; the effect functions
 * compare it with what the caller noted beforehand. An unanswered question gives kUnknown, never a
 * guess. The questions are commands too, so they overwrite the driver's parameters and result;
 * TookEffectAfterAll saves and restores those around a probe.
 */
#include "driver/command_effects.h"

#include <cmath>

#include "driver/printer_steps.h"
#include "framework/errors.h"

namespace qel {

namespace {

// Busy answers are not an answer: ask again, a bounded number of times.
constexpr int kBusyAsks = 100;

}  // namespace

// False covers three cases: an error other than busy or resync, a hundred such answers in a row,
// and an ErrorCode thrown by the call.
bool AskPrinter(CDriverCommands& driver, int32_t number) {
  try {
    for (int i = 0; i < kBusyAsks; ++i) {
      driver.RunCommand(number);
      if (driver.ResultCode == 0) return true;
      if (driver.ResultCode != kResultBusy && driver.ResultCode != kResultResync) return false;
    }
  } catch (const ErrorCode&) {
    // The host refused to run the question.
  }
  return false;
}

std::optional<int32_t> AskDocNumber(CDriverCommands& driver) {
  // The register must be selected before the question, since the selection travels in the integer
  // parameters that the answer then overwrites.
  SelectRegister(driver, kDocNumberRegister);
  if (!AskPrinter(driver, ocGetOperationRegister)) return std::nullopt;
  return driver.IntParam2;
}

std::optional<double> AskDrawer(CDriverCommands& driver) {
  if (!AskPrinter(driver, ocGetSessionTotals)) return std::nullopt;
  return driver.AmountParam;
}

bool AskStatus(CDriverCommands& driver) { return AskPrinter(driver, ocGetShortECRStatus); }

CommandEffect ReceiptClosed(CDriverCommands& driver, int32_t docNumber) {
  // The number is copied out first, because AskStatus overwrites the parameters. With docNumber
  // 41, an answer of 42 and no open receipt means it was closed.
  const std::optional<int32_t> number = AskDocNumber(driver);
  if (!number || !AskStatus(driver)) return CommandEffect::kUnknown;
  // A receipt still open was not closed; closing it again is what it needs.
  return *number > docNumber && driver.IntParam3 == 0 ? CommandEffect::kTookEffect : CommandEffect::kNoEffect;
}

CommandEffect ReceiptNoLongerOpen(CDriverCommands& driver) {
  if (!AskStatus(driver)) return CommandEffect::kUnknown;
  return driver.IntParam3 == 0 ? CommandEffect::kTookEffect : CommandEffect::kNoEffect;
}

CommandEffect ShiftIsNow(CDriverCommands& driver, bool open) {
  if (!AskStatus(driver)) return CommandEffect::kUnknown;
  return (driver.IntParam4 != 0) == open ? CommandEffect::kTookEffect : CommandEffect::kNoEffect;
}

CommandEffect DocumentPrinted(CDriverCommands& driver, int32_t nextNumber) {
  const std::optional<int32_t> number = AskDocNumber(driver);
  if (!number) return CommandEffect::kUnknown;
  // With nextNumber 7, an answer of 7 means nothing was printed and 8 means it was; 6 fits
  // neither.
  if (*number == nextNumber) return CommandEffect::kNoEffect;
  return *number > nextNumber ? CommandEffect::kTookEffect : CommandEffect::kUnknown;
}

CommandEffect DrawerMoved(CDriverCommands& driver, double before, double change) {
  const std::optional<double> now = AskDrawer(driver);
  if (!now) return CommandEffect::kUnknown;
  // Compared in hundredths of the driver's unit: the kopeck at every decimal point.
  auto units = [](double value) { return std::llround(value * 100.0); };
  // With 100.00 before and a change of -30.00, 100.00 means no effect and 70.00 means it happened;
  // 85.00 stays unknown.
  if (units(*now) == units(before)) return CommandEffect::kNoEffect;
  if (units(*now) == units(before + change)) return CommandEffect::kTookEffect;
  return CommandEffect::kUnknown;
}

bool VoidReceiptAside(CDriverCommands& driver, const __QEL_ERROR_INFO& block) {
  // Works on a copy, so a failed voiding does not overwrite the error the caller already holds.
  __QEL_ERROR_INFO voiding = block;
  try {
    driver.CheckedCallWithRetry(voiding, ocCancelCheck, "ocCancelCheck", fiscal_err::kVoidReceipt);
    return true;
  } catch (const ErrorCode&) {
    return false;
  }
}

}  // namespace qel
