#pragma once
// Opening and preparing the printer at activation, closing it at
// deactivation and suspension, and the printer clock routines.
#include <string>

#include "qel/host_records.h"

namespace qel {

class CQELFP;

// The printer's answer to a status query when the open shift ran past its time.
constexpr int32_t kShiftOverdueError = -3822;
constexpr int kHeaderCaptionBase = 72;
constexpr int kFooterCaptionBase = 69;

// Activation runs under the caller's hold of the operation lock; deactivation
// and suspension take it themselves and write every failure into the block.
void ActivatePrinter(CQELFP& fp, InitRequest* request);
void DeactivatePrinter(CQELFP& fp, InitRequest* request);
void SuspendPrinter(CQELFP& fp, InitRequest* request);

// Printer clock as one date-time value (command 6).
double ReadPrinterClock(CQELFP& fp, __QEL_ERROR_INFO& block);
// Sets the printer clock (command 23).
void SetPrinterClock(CQELFP& fp, __QEL_ERROR_INFO& block, double dateTime);
// Runs a status query and tells whether the printer reports the open shift overdue.
bool ShiftTimeCheck(CQELFP& fp);
// Compares the printer clock with the workstation's; sets ClockMismatch.
void ClockCheck(CQELFP& fp, __QEL_ERROR_INFO& block);
// Difference of two date-times in minutes: whole days, then the rest rounded half up.
long long ClockDifferenceMinutes(double a, double b);
// A caption as the printer gets it: one blank -> empty, 0x95 -> tab.
std::string PrepareCaption(const std::string& line);

}  // namespace qel
