#pragma once
// Steps that many operations take with the printer: its status, its modes,
// its registers, a receipt left open, and what its answers mean in the
// host's units.
#include <cstdint>
#include <string>

#include "driver/driver_commands.h"
#include "framework/error_codes.h"

namespace qel {

// The printer's modes (command 28, and IntParam1 of the status).
enum PrinterMode : int32_t {
  kModeRegistration = 1,
  kModeXReport = 2,  // reports without clearing
  kModeProgramming = 4,
};

// Register 19: the number the next document gets, or the open receipt's.
constexpr int32_t kDocNumberRegister = 19;
// Register 21: the number of the shift that is open on the printer.
constexpr int32_t kShiftNumberRegister = 21;

// Command 2, a failure final: IntParam1 the mode, IntParam3 the receipt
// state, IntParam4 whether a shift is open, PointPosition the decimal point.
void ReadStatus(CDriverCommands& driver, __QEL_ERROR_INFO& block);
// Command 28 with its retry question; a final failure raises failure's code.
void SetMode(CDriverCommands& driver, __QEL_ERROR_INFO& block, PrinterMode mode, const std::string& password,
             const FiscalError& failure);
// After a status: a receipt left open in registration mode is voided
// (command 3 with its retry question, fiscal_err::kVoidReceipt).
void VoidReceiptLeftOpen(CDriverCommands& driver, __QEL_ERROR_INFO& block);

// The inputs of command 18 for a register.
void SelectRegister(CDriverCommands& driver, int32_t number);
// Command 18 for a register, a failure final: IntParam1 holds the
// register's count, IntParam2 its document number.
void ReadRegister(CDriverCommands& driver, __QEL_ERROR_INFO& block, int32_t number);

// Factor every amount is multiplied by before it goes to the printer, from
// the printer's decimal point position.
int32_t MoneyScale(int32_t pointPosition);

}  // namespace qel
