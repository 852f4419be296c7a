/*
 * Carries out the host's fiscal-day requests on the printer. Each handler checks the host's record
 * first, then works through fp.Driver, whose parameter fields carry both a call's inputs and its
 * answer, so a value needed later is copied out before the next call. Outcomes go back through the
 * request's error block. Opening a shift is the longest path: host data, status, a Z-report if a
 * shift is still open, the opening itself, then follow-up steps that can no longer undo it.
 */
#include "operations/shift_operations.h"

#include <cmath>
#include <cstring>

#include "documents/line_format.h"
#include "driver/command_effects.h"
#include "fp/cqelfp.h"
#include "framework/errors.h"
#include "framework/host_libs.h"
#include "framework/operation_guard.h"
#include "operations/activation.h"
#include "qel/operation_records.h"
#include "qel/platform/text.h"
#include "qel/platform/time.h"
#include "qel/reference_records.h"
#include "settings/reference_lists.h"

namespace qel {

using platform::Format;

namespace {

constexpr int32_t kModeRegistration = 1, kModeXReport = 2;
constexpr int32_t kTaxTable = 6, kPosTable = 1;

// Handlers call this before entering their guard, so these two codes leave as exceptions. A record
// longer than the minimum is accepted.
void RequireData(const void* data, uint32_t dataSize, uint32_t minimum) {
  if (!data) throw ErrorCode{err::kNullData};
  if (dataSize < minimum) throw ErrorCode{err::kTooSmall};
}

// Leaves the mode in IntParam1, a nonzero IntParam3 for an open receipt and a nonzero IntParam4
// for an open shift. Callers test these fields directly, so no other driver call may come between.
void Status(CQELFP& fp, __QEL_ERROR_INFO& block) { fp.Driver.CheckedCall(block, ocGetShortECRStatus, "ocGetShortECRStatus"); }

// Status, a receipt left open in registration mode voided, status again.
void StatusWithoutOpenReceipt(CQELFP& fp, __QEL_ERROR_INFO& block) {
  Status(fp, block);
  if (fp.Driver.IntParam1 == kModeRegistration && fp.Driver.IntParam3 != 0)
    fp.Driver.CheckedCallWithRetry(block, ocCancelCheck, "ocCancelCheck", fiscal_err::kVoidReceipt);
  // Asked again because voiding is a driver call of its own; callers take the open-shift flag in
  // IntParam4 from this last answer.
  Status(fp, block);
}

// The Z-report of the open shift; a failure is checked with the printer
// (is the shift closed?) before the report is printed again.
void PrintZReport(CQELFP& fp, __QEL_ERROR_INFO& block) {
  CDriverCommands& driver = fp.Driver;
  driver.CheckedCallWithRetry(block, ocCloseSession, "ocCloseSession", fiscal_err::kZReport,
                              ResendRule::VerifyFirst([&driver] { return ShiftIsNow(driver, false); }));
}

// Command 18 for a register; the outputs are in IntParam1 and IntParam2.
void ReadRegister(CQELFP& fp, __QEL_ERROR_INFO& block, int32_t number) {
  CDriverCommands& driver = fp.Driver;
  driver.IntParam1 = number;
  driver.IntParam2 = driver.IntParam3 = driver.IntParam4 = 0;
  driver.CheckedCall(block, ocGetOperationRegister, "ocGetOperationRegister");
}

// The number of the shift the printer opened, read from it. Should the read
// fail, the shift that follows the last one before the opening: the printer
// numbers its shifts one after the other.
int32_t OpenedShiftNumber(CQELFP& fp, int32_t lastShift) {
  CDriverCommands& driver = fp.Driver;
  driver.IntParam1 = kShiftNumberRegister;
  driver.IntParam2 = driver.IntParam3 = driver.IntParam4 = 0;
  // AskPrinter is not given the error block, so a failed read falls through to the estimate
  // instead of failing an opening that has already happened. With a last shift of 41 the estimate
  // is 42.
  if (AskPrinter(driver, ocGetOperationRegister)) return driver.IntParam1;
  fp.WriteLog(Format("The number of the opened shift was not read; it follows shift %d.", lastShift));
  return lastShift + 1;
}

// The empty receipt that marks the opening. A failure is checked with the
// printer, and a receipt left open is voided.
void PrintOpeningReceipt(CQELFP& fp, __QEL_ERROR_INFO& block) {
  CDriverCommands& driver = fp.Driver;
  driver.AmountParam = 0;
  driver.TextParam = platform::Utf8ToCp1251("Открытие смены");
  try {
    driver.CheckedCall(block, ocSale, "ocSale");
    driver.CheckedCall(block, ocCloseReceipt, "ocCloseReceipt",
                       ResendRule::VerifyFirst([&driver] { return ReceiptNoLongerOpen(driver); }));
  } catch (const ErrorCode&) {
    // A failed void is only logged: the bare rethrow below passes on the first error, which is the
    // one OpenShift puts into its note.
    if (!VoidReceiptAside(driver, block)) fp.WriteLog("Opening receipt could not be voided.");
    throw;
  }
}

}  // namespace

void OpenShift(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize) {
  RequireData(data, dataSize, sizeof(QEL_FISCAL_SESSION));
  __QEL_ERROR_INFO& block = request->Error;
  CDriverCommands& driver = fp.Driver;
  fp.WriteLog("Session opening");
  if (fp.Device.ClockMismatch) RaiseWithText(block, fiscal_err::kClockMismatch);
  GuardOperation(block, kClassBoundary, [&] {
    // The host's data first: once the shift is open, its failure could only
    // be reported against an opened shift.
    __QEL_ERROR_INFO status{};
    // The host calls get a local block, reset before each of them; either failure reaches the
    // request as the one host-data code.
    ResetBlock(status, fp.ObjectID, 0);
    int32_t posId = 0;
    if (!HostLibs().GetPOSID(&status, -1, &posId)) throw ErrorCode{fiscal_err::kHostData.code};
    __QEL_USER_INFO user{};
    ResetBlock(status, fp.ObjectID, 0);
    if (!HostLibs().GetUserInfo(&status, -1, request->UserID, &user, fp.WorkstationLanguage(0)))
      throw ErrorCode{fiscal_err::kHostData.code};

    StatusWithoutOpenReceipt(fp, block);
    if (driver.IntParam4 != 0) {
      const int32_t answer =
          fp.DialogBoxById(&block, msg::kConfirmation.number, msg::kConfirmation.text, msg::kCloseOpenShift.number,
                           msg::kCloseOpenShift.text, 0, kButtonsYesNo, 0, 0);
      if (answer != kAnswerYes) {
        // Declining is not an error: the block says 0, no exception is raised and the host's
        // session record stays as it was passed in.
        block.Result = 0;
        return;
      }
      PrintZReport(fp, block);
      platform::SystemClock().Sleep(2000);
    }
    // Read after any Z-report and before the opening, since the fallback in OpenedShiftNumber
    // counts on from the shift that was last at this point.
    ReadRegister(fp, block, kShiftNumberRegister);
    const int32_t lastShift = driver.IntParam1;

    // The opening's own answer decides; a failure is checked with the
    // printer: a shift it opened is open, one it refused fails the operation.
    const bool answered = driver.CheckedCall(block, ocOpenSession, "ocOpenSession",
                                             ResendRule::VerifyFirst([&driver] { return ShiftIsNow(driver, true); }));
    auto* session = static_cast<QEL_FISCAL_SESSION*>(data);
    session->IsOpen = 1;
    session->Cleared1 = 0;
    std::memset(session->Cleared2, 0, sizeof session->Cleared2);
    session->FiscalSessionID = OpenedShiftNumber(fp, lastShift);
    block.Result = 1;
    fp.WriteLog(Format("Session opened FiscalSessionID: %d", session->FiscalSessionID));

    // The shift is open on the printer: what fails from here is reported
    // with the opening's success (class 1), not as a shift not opened.
    try {
      if (!answered) {
        // Its answer was lost, and the mode set behind it did not run.
        driver.IntParam1 = kModeRegistration;
        driver.TextParam = fp.Settings().Password;
        driver.CheckedCallWithRetry(block, ocSetMode, "ocSetMode", fiscal_err::kRegistrationMode);
      }
      driver.IntParam1 = kPosTable;
      driver.IntParam2 = 1;
      driver.IntParam3 = 1;
      driver.IntParam4 = posId;
      driver.CheckedCall(block, ocWriteTable, "ocWriteTable");
      PrintOpeningReceipt(fp, block);
    } catch (const ErrorCode& e) {
      // The exception ends here so that the guard does not see a failed operation. All three
      // fields are set again because the failed call may have written its own result into the
      // block.
      block.Result = 1;
      block.ErrorCode = e.code;
      block.ErrorClass = kClassNote;
    }
  });
}

void CloseShift(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize) {
  RequireData(data, dataSize, sizeof(QEL_FISCAL_SESSION));
  __QEL_ERROR_INFO& block = request->Error;
  const auto* session = static_cast<const QEL_FISCAL_SESSION*>(data);
  fp.WriteLog(Format("Session closing FiscalSessionID: %d", session->FiscalSessionID));
  GuardOperation(block, kClassBoundary, [&] {
    block.Result = 1;
    StatusWithoutOpenReceipt(fp, block);
    if (fp.Driver.IntParam4 == 0) {
      // Nothing to close: done, with the code telling the host so.
      block.Result = 1;
      block.ErrorCode = fiscal_err::kNoShift.code;
      block.ErrorClass = kClassNote;
      return;
    }
    PrintZReport(fp, block);
  });
}

void PrintXReport(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize) {
  RequireData(data, dataSize, 4);
  __QEL_ERROR_INFO& block = request->Error;
  GuardOperation(block, kClassBoundary, [&] {
    if (fp.Device.ClockMismatch) RaiseWithText(block, fiscal_err::kClockMismatch);
    fp.Driver.IntParam1 = kModeXReport;
    fp.Driver.TextParam = fp.Settings().SAPassword;
    fp.Driver.CheckedCallWithRetry(block, ocSetMode, "ocSetMode", fiscal_err::kXReportMode);
    // The report's number: a failure is checked with the printer before
    // the report is printed again.
    ReadRegister(fp, block, kDocNumberRegister);
    // Copied out because later driver calls reuse IntParam2, while the check after a failure needs
    // the value from before printing.
    const int32_t next = fp.Driver.IntParam2;
    CDriverCommands& driver = fp.Driver;
    driver.CheckedCallWithRetry(block, ocPrintXReport, "ocPrintXReport", fiscal_err::kXReport,
                                ResendRule::VerifyFirst([&driver, next] { return DocumentPrinted(driver, next); }));
    SetSuccess(block, fp.ObjectID);
  });
}

void ReadShiftTotals(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize) {
  RequireData(data, dataSize, sizeof(QEL_SHIFT_TOTALS_DATA));
  __QEL_ERROR_INFO& block = request->Error;
  QEL_SHIFT_TOTALS_DATA totals;
  // Only the header is copied. Its Tenders and Taxes pointers still lead to the host's arrays, so
  // the writes below reach the host though nothing is copied back.
  std::memcpy(&totals, data, sizeof totals);
  RequireArray(totals.TenderCount, totals.Tenders);
  RequireArray(totals.TaxCount, totals.Taxes);
  GuardOperation(block, kClassBoundary, [&] {
    fp.Driver.CheckedCallWithRetry(block, ocGetSessionTotals, "ocGetSessionTotals", fiscal_err::kSessionTotals);
    const double cash = fp.Driver.AmountParam / MoneyScale(fp.Driver.PointPosition);
    if (!fp.HasSettings()) {
      SetFailure(block, fiscal_err::kGeneric.code, kClassModule, "No configuration available");
      throw ErrorCode{fiscal_err::kGeneric.code};
    }
    const TPaymentMeanInfo* cashMean = fp.Settings().PaymentMeanByIndex(0);
    const bool hasPreferred = cashMean && !cashMean->TenderIDs.empty();
    const int32_t preferred = hasPreferred ? cashMean->TenderIDs.front() : 0;
    if (totals.TenderCount == 0) {
      SetFailure(block, fiscal_err::kGeneric.code, kClassModule, "Invalid request: Total tenders count = 0");
      throw ErrorCode{fiscal_err::kGeneric.code};
    }
    // The host's first tender stands for cash unless the first tender ID of payment mean 0 is also
    // in the host's list. With 5 configured, a list of 3, 5, 7 gives 5, and a list of 3, 7 gives
    // 3. The zero-count test above keeps Tenders[0] valid.
    int32_t cashTender = totals.Tenders[0].TenderID;
    if (hasPreferred)
      for (uint32_t i = 0; i < totals.TenderCount; ++i)
        if (totals.Tenders[i].TenderID == preferred) cashTender = preferred;
    for (uint32_t i = 0; i < totals.TenderCount; ++i) {
      QEL_TOTALS_TENDER& entry = totals.Tenders[i];
      // Every entry names the cash tender, but only an entry whose own ID matches it carries the
      // drawer amount; the others get 0.0.
      entry.CashTenderID = cashTender;
      entry.Amount = entry.TenderID == cashTender ? cash : 0.0;
      for (double& value : entry.Unavailable) value = -1.0;
    }
    // No tax figures are asked of the printer, so -1 marks every tax as having no value.
    for (uint32_t i = 0; i < totals.TaxCount; ++i) {
      totals.Taxes[i].Value = -1;
      totals.Taxes[i].Amount = -1.0;
    }
    SetSuccess(block, fp.ObjectID);
  });
}

void ReadPrinterAttributes(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize) {
  RequireData(data, dataSize, sizeof(QEL_PRINTER_ATTRIBUTES));
  __QEL_ERROR_INFO& block = request->Error;
  GuardOperation(block, kClassModule, [&] {
    block.Result = 1;
    fp.Driver.CheckedCall(block, ocGetAttr, "ocGetAttr");
    const auto& attributes = fp.Driver.Attributes;
    // A short answer is tolerated: a missing position reads as an empty string. With three
    // attributes returned, TaxpayerID becomes empty, whatever it held before.
    auto attribute = [&](size_t i) { return i < attributes.size() ? attributes[i] : std::string(); };
    fp.Device.SerialNumber = attribute(0);
    fp.Device.MachineNumber = attribute(1);
    fp.Device.DeviceDescription = attribute(2);
    fp.Device.TaxpayerID = attribute(3);
    auto* record = static_cast<QEL_PRINTER_ATTRIBUTES*>(data);
    SetFixedText(record->TaxpayerID, fp.Device.TaxpayerID);
    SetFixedText(record->MachineNumber, fp.Device.MachineNumber);
    SetFixedText(record->SerialNumber, fp.Device.SerialNumber);
    SetFixedText(record->DeviceDescription, fp.Device.DeviceDescription);
  });
}

void ProgramTaxes(CQELFP& fp, PerformRequest* request, void* data, uint32_t dataSize) {
  RequireData(data, dataSize, 16);
  __QEL_ERROR_INFO& block = request->Error;
  CDriverCommands& driver = fp.Driver;
  fp.WriteLog("Program taxes");
  if (!fp.TaxList) {
    // The list is stored only once Fill has succeeded, so a failed fill is tried again on the next
    // request; a filled one is reused without asking the host again.
    auto list = std::make_unique<CTaxes>();
    list->Fill(block, fp.WorkstationLanguage(0));
    fp.TaxList = std::move(list);
  }
  CQELFPCfg& settings = fp.Settings();
  settings.Taxes = fp.TaxList.get();
  auto read = [&](int32_t row, int32_t field) {
    driver.IntParam1 = kTaxTable;
    driver.IntParam2 = row;
    driver.IntParam3 = field;
    driver.CheckedCall(block, ocReadTable, "ocReadTable");
  };
  auto write = [&](int32_t row, int32_t field, int32_t number, const std::string& text) {
    driver.IntParam1 = kTaxTable;
    driver.IntParam2 = row;
    driver.IntParam3 = field;
    driver.IntParam4 = number;
    driver.TextParam = text;
    driver.CheckedCall(block, ocWriteTable, "ocWriteTable");
  };
  // TaxIDs[0] to TaxIDs[3] map to table rows 1 to 4. A failure leaves the loop at once and rows
  // already written stay changed; a repeat compares each row afresh and writes only what differs.
  for (int i = 0; i < 4; ++i) {
    const int32_t row = i + 1;
    read(row, 1);
    const int32_t printerRate = driver.IntParam1;
    read(row, 2);
    const std::string printerName = driver.TextParam;
    const int32_t taxId = settings.TaxIDs[i];
    // 0 and -1 stand for no tax assigned: the rate is cleared if needed and the name in the
    // printer is left alone.
    if (taxId == 0 || taxId == -1) {
      if (printerRate != 0) write(row, 1, 0, std::string());
      continue;
    }
    int32_t rate = 0;
    // An assigned ID that the host's list lacks keeps these starting values, so its group goes to
    // rate 0 under the printer's present name.
    std::string name = printerName;
    if (const __QEL_TAX_INFO* tax = fp.TaxList->Find(taxId)) {
      rate = static_cast<int32_t>(std::trunc(tax->Tax.Rate));
      if (printerName != tax->Info.Name) name = tax->Info.Name;
    }
    if (rate != printerRate) write(row, 1, rate, std::string());
    if (name != printerName) write(row, 2, 0, name);
  }
  SetSuccess(block, fp.ObjectID);
}

}  // namespace qel
