// Return receipt: one return line per goods line at its final amount, the
// refunds after change netting, closing.
#include "documents/print_common.h"
#include "documents/print_dispatch.h"
#include "driver/driver_commands.h"
#include "fp/cqelfp.h"
#include "framework/errors.h"

namespace qel {

using namespace printing;

void PrintReturn(CQELFP& fp, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc) {
  __QEL_ERROR_INFO& block = request->Error;
  fp.WriteLog(Format("Repayment DocID: %d", static_cast<int>(doc.Document.PK.DocID)));
  RequireMappedTenders(fp, block, doc);
  RequirePrintableAmounts(fp, block, doc, LineAmount::kTotal);
  int32_t docNumber = ReadDocNumber(fp, block);
  PrintReceiptAtTotals(fp, block, doc, docNumber, ocReturnSale, "ocReturnSale", [&] {
    ShowCancelMessage(fp, block);
    CancelReceipt(fp, block);
  });
  MarkFiscalized(doc, docNumber);
}

}  // namespace qel
