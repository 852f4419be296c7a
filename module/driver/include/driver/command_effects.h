#pragma once
// Questions to the printer about a command whose answer was a failure: did
// it take effect? Each question runs reads only and is asked again while the
// printer answers busy; a printer that answers the question with any other
// failure, or a host that refuses to run it, leaves the outcome kUnknown.
#include <cstdint>
#include <optional>

#include "driver/driver_commands.h"

namespace qel {

// Runs a command that only reads, again while the printer answers busy;
// false when the printer does not answer it.
bool AskPrinter(CDriverCommands& driver, int32_t number);
// Register 19 read with command 18; nullopt when the printer does not answer.
std::optional<int32_t> AskDocNumber(CDriverCommands& driver);
// Cash in the drawer in the driver's units (command 14, register 12).
std::optional<double> AskDrawer(CDriverCommands& driver);
// Command 2; false when the printer does not answer. The status is in the
// command members (IntParam1 mode, IntParam3 receipt, IntParam4 shift open).
bool AskStatus(CDriverCommands& driver);

// The receipt that was open with docNumber closed: the document number moved
// past it and no receipt is open.
CommandEffect ReceiptClosed(CDriverCommands& driver, int32_t docNumber);
// The receipt that was open is no longer open.
CommandEffect ReceiptNoLongerOpen(CDriverCommands& driver);
// The shift is open (opened), or closed (closed by the Z-report).
CommandEffect ShiftIsNow(CDriverCommands& driver, bool open);
// A document was printed: the next document number moved past nextNumber.
CommandEffect DocumentPrinted(CDriverCommands& driver, int32_t nextNumber);
// The drawer holds `before` moved by `change` (driver units): took effect;
// still `before`: no effect; anything else is unknown.
CommandEffect DrawerMoved(CDriverCommands& driver, double before, double change);

// Cancels a receipt left open (command 3, with its retry question) on a copy
// of the block, so that the failure the operation reports stays its own;
// false when the receipt could not be voided.
bool VoidReceiptAside(CDriverCommands& driver, const __QEL_ERROR_INFO& block);

}  // namespace qel
