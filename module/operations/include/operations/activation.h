#pragma once
// Opening and preparing the printer at activation, closing it at
// deactivation and suspension, and the printer clock routines.
#include <atomic>
#include <string>

#include "context/operation_context.h"
#include "qel/host_records.h"

namespace qel {

// The printer's answer to a status query when the open shift ran past its time.
constexpr int32_t kShiftOverdueError = -3822;
constexpr int kHeaderCaptionBase = 72;
constexpr int kFooterCaptionBase = 69;

// `active` is the component's mark. Activation opens the printer unless the
// component is active already and sets the mark as soon as the printer is
// open, so that a later step's failure leaves a component that a
// deactivation closes; it runs under the caller's hold of the operation lock.
// Deactivation clears the mark when it closed the printer; deactivation and
// suspension take the lock themselves and write every failure into the block.
void ActivatePrinter(OperationContext& ctx, __QEL_ERROR_INFO& block, std::atomic<bool>& active);
void DeactivatePrinter(OperationContext& ctx, __QEL_ERROR_INFO& block, std::atomic<bool>& active);
void SuspendPrinter(OperationContext& ctx, __QEL_ERROR_INFO& block);

// Printer clock as one date-time value (command 6).
double ReadPrinterClock(OperationContext& ctx, __QEL_ERROR_INFO& block);
// Sets the printer clock (command 23).
void SetPrinterClock(OperationContext& ctx, __QEL_ERROR_INFO& block, double dateTime);
// Runs a status query and tells whether the printer reports the open shift overdue.
bool ShiftTimeCheck(OperationContext& ctx);
// Compares the printer clock with the workstation's; sets ClockMismatch.
void ClockCheck(OperationContext& ctx, __QEL_ERROR_INFO& block);
// Difference of two date-times in minutes: whole days, then the rest rounded half up.
long long ClockDifferenceMinutes(double a, double b);
// A caption as the printer gets it: one blank -> empty, 0x95 -> tab.
std::string PrepareCaption(const std::string& line);

}  // namespace qel
