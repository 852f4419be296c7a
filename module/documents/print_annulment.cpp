// Annulment receipt of a document printed earlier: one annulment line per
// goods line at its final amount, the payments after change netting, closing.
#include "documents/print_dispatch.h"
#include "driver/command_effects.h"
#include "driver/driver_commands.h"
#include "framework/errors.h"
#include "print_common.h"

namespace qel {

using namespace printing;

void PrintAnnulment(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc) {
  __QEL_ERROR_INFO& block = request->Error;
  if (doc.Document.Annulled) Refuse(ctx, block, fiscal_err::kAlreadyAnnulled.code, fiscal_err::kAlreadyAnnulled.text);
  if (!doc.Document.Fiscalized) Refuse(ctx, block, fiscal_err::kNotFiscalized.code, fiscal_err::kNotFiscalized.text);
  RequireMappedTenders(ctx, block, doc);
  RequirePrintableAmounts(ctx, block, doc, LineAmount::kTotal);
  doc.Document.AnnulDateTime = 0.0;

  // The number the annulment receipt gets: it tells, when the closing fails
  // or its answer is lost, whether the receipt closed after all.
  int32_t docNumber = ReadDocNumber(ctx, block);
  PrintReceiptAtTotals(ctx, block, doc, docNumber, ocAnnulate, "ocAnnulate", [&] {
    // No receipt is left open for the next document; the failure reported
    // is the step's own.
    if (!VoidReceiptAside(ctx.Driver(), block)) ctx.Services().WriteLog("Annulment receipt could not be voided.");
  });
}

}  // namespace qel
