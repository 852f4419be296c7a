/*
 * Tells the host how much cash is in the printer's drawer by filling the tender list the host
 * passes in. The amount read from the printer goes to the tender taken as cash: the one from the
 * settings when the host lists it, otherwise the first in the list. Figures that are not read here
 * are marked -1.
 */
#include "operations/shift_totals.h"

#include <cstring>

#include "driver/printer_steps.h"
#include "framework/errors.h"
#include "framework/operation_guard.h"
#include "qel/operation_records.h"

namespace qel {

void ReadShiftTotals(OperationContext& ctx, PerformRequest* request, void* data, uint32_t dataSize) {
  RequireRecord(data, dataSize, sizeof(QEL_SHIFT_TOTALS_DATA));
  __QEL_ERROR_INFO& block = request->Error;
  QEL_SHIFT_TOTALS_DATA totals;
  // A shallow copy: the array pointers inside still belong to the host, and the loops below write
  // through them.
  std::memcpy(&totals, data, sizeof totals);
  RequireArray(totals.TenderCount, totals.Tenders);
  RequireArray(totals.TaxCount, totals.Taxes);
  GuardOperation(block, kClassBoundary, [&] {
    CDriverCommands& driver = ctx.Driver();
    driver.CheckedCallWithRetry(block, ocGetSessionTotals, "ocGetSessionTotals", fiscal_err::kSessionTotals);
    const double cash = driver.AmountParam / MoneyScale(driver.PointPosition);
    if (!ctx.HasSettings()) {
      SetFailure(block, fiscal_err::kGeneric.code, kClassModule, "No configuration available");
      throw ErrorCode{fiscal_err::kGeneric.code};
    }
    const TPaymentMeanInfo* cashMean = ctx.Settings().PaymentMeanByIndex(0);
    const bool hasPreferred = cashMean && !cashMean->TenderIDs.empty();
    const int32_t preferred = hasPreferred ? cashMean->TenderIDs.front() : 0;
    if (totals.TenderCount == 0) {
      SetFailure(block, fiscal_err::kGeneric.code, kClassModule, "Invalid request: Total tenders count = 0");
      throw ErrorCode{fiscal_err::kGeneric.code};
    }
    int32_t cashTender = totals.Tenders[0].TenderID;
    if (hasPreferred)
      for (uint32_t i = 0; i < totals.TenderCount; ++i)
        if (totals.Tenders[i].TenderID == preferred) cashTender = preferred;
    for (uint32_t i = 0; i < totals.TenderCount; ++i) {
      QEL_TOTALS_TENDER& entry = totals.Tenders[i];
      entry.CashTenderID = cashTender;
      // Entries that repeat the cash tender ID each get the full amount, not a share of it.
      entry.Amount = entry.TenderID == cashTender ? cash : 0.0;
      for (double& value : entry.Unavailable) value = -1.0;
    }
    for (uint32_t i = 0; i < totals.TaxCount; ++i) {
      totals.Taxes[i].Value = -1;
      totals.Taxes[i].Amount = -1.0;
    }
    SetSuccess(block, ctx.Services().Id());
  });
}

}  // namespace qel
