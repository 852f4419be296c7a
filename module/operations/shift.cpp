#include "operations/shift.h"

#include <cstring>

#include "driver/command_effects.h"
#include "driver/printer_steps.h"
#include "framework/errors.h"
#include "framework/host_libs.h"
#include "framework/operation_guard.h"
#include "qel/operation_records.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"
#include "qel/reference_records.h"

namespace qel {

using platform::Format;

namespace {

constexpr int32_t kPosTable = 1;

// Status, a receipt left open in registration mode voided, status again.
void StatusWithoutOpenReceipt(CDriverCommands& driver, __QEL_ERROR_INFO& block) {
  ReadStatus(driver, block);
  VoidReceiptLeftOpen(driver, block);
  ReadStatus(driver, block);
}

// The Z-report of the open shift; a failure is checked with the printer
// (is the shift closed?) before the report is printed again.
void PrintZReport(CDriverCommands& driver, __QEL_ERROR_INFO& block) {
  driver.CheckedCallWithRetry(block, ocCloseSession, "ocCloseSession", fiscal_err::kZReport,
                              ResendRule::VerifyFirst([&driver] { return ShiftIsNow(driver, false); }));
}

// The number of the shift the printer opened, read from it. Should the read
// fail, the shift that follows the last one before the opening: the printer
// numbers its shifts one after the other.
int32_t OpenedShiftNumber(OperationContext& ctx, int32_t lastShift) {
  CDriverCommands& driver = ctx.Driver();
  SelectRegister(driver, kShiftNumberRegister);
  if (AskPrinter(driver, ocGetOperationRegister)) return driver.IntParam1;
  ctx.Services().WriteLog(Format("The number of the opened shift was not read; it follows shift %d.", lastShift));
  return lastShift + 1;
}

// The empty receipt that marks the opening. A failure is checked with the
// printer, and a receipt left open is voided.
void PrintOpeningReceipt(OperationContext& ctx, __QEL_ERROR_INFO& block) {
  CDriverCommands& driver = ctx.Driver();
  driver.AmountParam = 0;
  driver.TextParam = platform::Utf8ToCp1251("Открытие смены");
  try {
    driver.CheckedCall(block, ocSale, "ocSale");
    driver.CheckedCall(block, ocCloseReceipt, "ocCloseReceipt",
                       ResendRule::VerifyFirst([&driver] { return ReceiptNoLongerOpen(driver); }));
  } catch (const ErrorCode&) {
    if (!VoidReceiptAside(driver, block)) ctx.Services().WriteLog("Opening receipt could not be voided.");
    throw;
  }
}

}  // namespace

void OpenShift(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize) {
  RequireRecord(data, dataSize, sizeof(QEL_FISCAL_SESSION));
  __QEL_ERROR_INFO& block = request->Error;
  ComponentServices& component = ctx.Services();
  CDriverCommands& driver = ctx.Driver();
  component.WriteLog("Session opening");
  RefuseOnClockMismatch(ctx.Device(), block);
  GuardOperation(block, kClassBoundary, [&] {
    // The host's data first: once the shift is open, its failure could only
    // be reported against an opened shift.
    __QEL_ERROR_INFO status{};
    ResetBlock(status, component.Id(), 0);
    int32_t posId = 0;
    if (!HostLibs().GetPOSID(&status, -1, &posId)) throw ErrorCode{fiscal_err::kHostData.code};
    __QEL_USER_INFO user{};
    ResetBlock(status, component.Id(), 0);
    if (!HostLibs().GetUserInfo(&status, -1, request->UserID, &user, component.WorkstationLanguage(0)))
      throw ErrorCode{fiscal_err::kHostData.code};

    StatusWithoutOpenReceipt(driver, block);
    if (driver.IntParam4 != 0) {
      const int32_t answer =
          component.DialogBoxById(&block, msg::kConfirmation.number, msg::kConfirmation.text,
                                  msg::kCloseOpenShift.number, msg::kCloseOpenShift.text, 0, kButtonsYesNo, 0, 0);
      if (answer != kAnswerYes) {
        block.Result = 0;
        return;
      }
      PrintZReport(driver, block);
      platform::SystemClock().Sleep(2000);
    }
    ReadRegister(driver, block, kShiftNumberRegister);
    const int32_t lastShift = driver.IntParam1;

    // The opening's own answer decides; a failure is checked with the
    // printer: a shift it opened is open, one it refused fails the operation.
    const bool answered = driver.CheckedCall(block, ocOpenSession, "ocOpenSession",
                                             ResendRule::VerifyFirst([&driver] { return ShiftIsNow(driver, true); }));
    auto* session = static_cast<QEL_FISCAL_SESSION*>(data);
    session->IsOpen = 1;
    session->Cleared1 = 0;
    std::memset(session->Cleared2, 0, sizeof session->Cleared2);
    session->FiscalSessionID = OpenedShiftNumber(ctx, lastShift);
    block.Result = 1;
    component.WriteLog(Format("Session opened FiscalSessionID: %d", session->FiscalSessionID));

    // The shift is open on the printer: what fails from here is reported
    // with the opening's success (class 1), not as a shift not opened.
    try {
      // Its answer was lost, and the mode set behind it did not run.
      if (!answered) SetMode(driver, block, kModeRegistration, ctx.Settings().Password, fiscal_err::kRegistrationMode);
      driver.IntParam1 = kPosTable;
      driver.IntParam2 = 1;
      driver.IntParam3 = 1;
      driver.IntParam4 = posId;
      driver.CheckedCall(block, ocWriteTable, "ocWriteTable");
      PrintOpeningReceipt(ctx, block);
    } catch (const ErrorCode& e) {
      block.Result = 1;
      block.ErrorCode = e.code;
      block.ErrorClass = kClassNote;
    }
  });
}

void CloseShift(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize) {
  RequireRecord(data, dataSize, sizeof(QEL_FISCAL_SESSION));
  __QEL_ERROR_INFO& block = request->Error;
  CDriverCommands& driver = ctx.Driver();
  const auto* session = static_cast<const QEL_FISCAL_SESSION*>(data);
  ctx.Services().WriteLog(Format("Session closing FiscalSessionID: %d", session->FiscalSessionID));
  GuardOperation(block, kClassBoundary, [&] {
    block.Result = 1;
    StatusWithoutOpenReceipt(driver, block);
    if (driver.IntParam4 == 0) {
      // Nothing to close: done, with the code telling the host so.
      block.Result = 1;
      block.ErrorCode = fiscal_err::kNoShift.code;
      block.ErrorClass = kClassNote;
      return;
    }
    PrintZReport(driver, block);
  });
}

}  // namespace qel
