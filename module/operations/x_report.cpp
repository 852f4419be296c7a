/*
 * Prints the X-report once the clock check has passed: the printer is put into report mode, the
 * document number is noted, and only then is the report printed, since a failed call is judged by
 * that number.
 */
#include "operations/x_report.h"

#include "driver/command_effects.h"
#include "driver/printer_steps.h"
#include "framework/errors.h"
#include "framework/operation_guard.h"

namespace qel {

void PrintXReport(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize) {
  RequireRecord(data, dataSize, 4);
  __QEL_ERROR_INFO& block = request->Error;
  GuardOperation(block, kClassBoundary, [&] {
    RefuseOnClockMismatch(ctx.Device(), block);
    CDriverCommands& driver = ctx.Driver();
    SetMode(driver, block, kModeXReport, ctx.Settings().SAPassword, fiscal_err::kXReportMode);
    // The report's number: a failure is checked with the printer before
    // the report is printed again.
    ReadRegister(driver, block, kDocNumberRegister);
    // A local copy, because the check may make driver calls that overwrite IntParam2.
    const int32_t next = driver.IntParam2;
    driver.CheckedCallWithRetry(block, ocPrintXReport, "ocPrintXReport", fiscal_err::kXReport,
                                ResendRule::VerifyFirst([&driver, next] { return DocumentPrinted(driver, next); }));
    SetSuccess(block, ctx.Services().Id());
  });
}

}  // namespace qel
