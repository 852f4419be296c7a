/*
 * Thin steps over CDriverCommands that pass inputs and answers through its shared members, so each
 * answer must be read before the next command is prepared.
 */
#include "driver/printer_steps.h"

namespace qel {

void ReadStatus(CDriverCommands& driver, __QEL_ERROR_INFO& block) {
  driver.CheckedCall(block, ocGetShortECRStatus, "ocGetShortECRStatus");
}

void SetMode(CDriverCommands& driver, __QEL_ERROR_INFO& block, PrinterMode mode, const std::string& password,
             const FiscalError& failure) {
  driver.IntParam1 = mode;
  driver.TextParam = password;
  driver.CheckedCallWithRetry(block, ocSetMode, "ocSetMode", failure);
}

void VoidReceiptLeftOpen(CDriverCommands& driver, __QEL_ERROR_INFO& block) {
  // Relies on IntParam1 and IntParam3 still holding the status answer; SetMode or SelectRegister
  // in between would overwrite IntParam1.
  if (driver.IntParam1 == kModeRegistration && driver.IntParam3 != 0)
    driver.CheckedCallWithRetry(block, ocCancelCheck, "ocCancelCheck", fiscal_err::kVoidReceipt);
}

void SelectRegister(CDriverCommands& driver, int32_t number) {
  driver.IntParam1 = number;
  driver.IntParam2 = 0;
  driver.IntParam3 = 0;
  driver.IntParam4 = 0;
}

void ReadRegister(CDriverCommands& driver, __QEL_ERROR_INFO& block, int32_t number) {
  SelectRegister(driver, number);
  driver.CheckedCall(block, ocGetOperationRegister, "ocGetOperationRegister");
}

// An amount of 12.34 becomes 1234 at position 0 and 123400 at position 1; other positions leave it
// unchanged.
int32_t MoneyScale(int32_t pointPosition) {
  switch (pointPosition) {
    case 1: return 10000;
    case 0: return 100;
    default: return 1;
  }
}

}  // namespace qel
