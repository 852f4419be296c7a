// Return receipt: one return line per goods line at its final amount, the
// refunds after change netting, closing.
#include "documents/print_dispatch.h"
#include "driver/driver_commands.h"
#include "framework/errors.h"
#include "print_common.h"

namespace qel {

using namespace printing;

void PrintReturn(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc) {
  __QEL_ERROR_INFO& block = request->Error;
  ctx.Services().WriteLog(Format("Repayment DocID: %d", static_cast<int>(doc.Document.PK.DocID)));
  RequireMappedTenders(ctx, block, doc);
  RequirePrintableAmounts(ctx, block, doc, LineAmount::kTotal);
  int32_t docNumber = ReadDocNumber(ctx, block);
  PrintReceiptAtTotals(ctx, block, doc, docNumber, ocReturnSale, "ocReturnSale", [&] {
    ShowCancelMessage(ctx, block);
    CancelReceipt(ctx, block);
  });
  MarkFiscalized(doc, docNumber);
}

}  // namespace qel
