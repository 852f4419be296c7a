// Return receipt: one return line per goods line at its final amount, the
// refunds after change netting, closing.
#include "documents/line_format.h"
#include "documents/print_common.h"
#include "documents/print_dispatch.h"
#include "driver/driver_commands.h"
#include "fp/cqelfp.h"
#include "framework/errors.h"

namespace qel {

using namespace printing;

void PrintReturn(CQELFP& fp, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc) {
  __QEL_ERROR_INFO& block = request->Error;
  CDriverCommands& d = fp.Driver;
  fp.WriteLog(Format("Repayment DocID: %d", static_cast<int>(doc.Document.PK.DocID)));
  RequireMappedTenders(fp, block, doc);
  RequirePrintableAmounts(fp, block, doc, LineAmount::kTotal);
  const int32_t docNumber = ReadDocNumber(fp, block);
  CDocPrintHelper copy;
  try {
    const int32_t scale = ReadMoneyScale(fp, block);
    SetRegistrationMode(fp, block);
    copy.Assign(doc);
    for (int32_t p = copy.NextOfType(-1, kItemSale); p >= 0; p = copy.NextOfType(p, kItemSale)) {
      const DocumentItem& item = *copy.Item(p);
      std::string quantity = QuantityText(item);
      const std::string text = SaleLine(item, quantity);
      d.AmountParam = item.Sale.Total * scale;
      d.TextParam = text;
      d.CheckedCallWithRetry(block, ocReturnSale, "ocReturnSale", kNoMessage, "Failed to print sale item.",
                             doc_err::kSaleItem);
    }
    NetChange(fp, doc);
    SendPayments(fp, block, copy, scale);
    CloseReceipt(fp, block, docNumber);
  } catch (const ErrorCode&) {
    ShowCancelMessage(fp, block);
    CancelReceipt(fp, block);
    throw;
  }
  MarkFiscalized(doc, docNumber);
}

}  // namespace qel
