// Annulment receipt of a document printed earlier: one annulment line per
// goods line at its final amount, the payments after change netting, closing.
#include "documents/line_format.h"
#include "documents/print_common.h"
#include "documents/print_dispatch.h"
#include "driver/driver_commands.h"
#include "fp/cqelfp.h"
#include "framework/errors.h"

namespace qel {

using namespace printing;

namespace {

[[noreturn]] void Refuse(CQELFP& fp, __QEL_ERROR_INFO& block, uint32_t code, const char* text) {
  fp.WriteLog(text);
  Fail(block, code, text);
}

}  // namespace

void PrintAnnulment(CQELFP& fp, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc) {
  __QEL_ERROR_INFO& block = request->Error;
  CDriverCommands& d = fp.Driver;
  if (doc.Document.Annulled)
    Refuse(fp, block, doc_err::kAlreadyAnnulled, "Document annulment error: Document is already annuled.");
  if (!doc.Document.Fiscalized)
    Refuse(fp, block, doc_err::kNotFiscalized, "Document annulment error: Document is not fiscalized.");
  RequireMappedTenders(fp, block, doc);
  RequirePrintableAmounts(fp, block, doc, LineAmount::kTotal);
  doc.Document.AnnulDateTime = 0.0;

  CDocPrintHelper copy;
  copy.Assign(doc);
  // The number the annulment receipt gets: it tells, when the closing fails
  // or its answer is lost, whether the receipt closed after all.
  const int32_t docNumber = ReadDocNumber(fp, block);
  const int32_t scale = ReadMoneyScale(fp, block);
  SetRegistrationMode(fp, block);
  try {
    for (int32_t p = copy.NextOfType(-1, kItemSale); p >= 0; p = copy.NextOfType(p, kItemSale)) {
      const DocumentItem& item = *copy.Item(p);
      std::string quantity = QuantityText(item);
      const std::string text = SaleLine(item, quantity);
      d.AmountParam = item.Sale.Total * scale;
      d.TextParam = text;
      d.CheckedCallWithRetry(block, ocAnnulate, "ocAnnulate", kNoMessage, "Failed to print sale item.",
                             doc_err::kSaleItem);
    }
    NetChange(fp, doc);
    SendPayments(fp, block, copy, scale);
    CloseReceipt(fp, block, docNumber);
  } catch (const ErrorCode&) {
    // No receipt is left open for the next document; the failure reported is
    // the step's own, so the voiding works on a block of its own.
    __QEL_ERROR_INFO voiding = block;
    try {
      CancelReceipt(fp, voiding);
    } catch (const ErrorCode&) {
      fp.WriteLog("Annulment receipt could not be voided.");
    }
    throw;
  }
}

}  // namespace qel
