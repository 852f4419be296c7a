/*
 * Takes a receipt or cash record from its checks to its fiscal mark. The Require functions refuse
 * a document before printing, PrintReceipt runs a caller's steps and repeats them after a restart,
 * and MarkFiscalized records success in the host's document. The steps share one driver object, so
 * parameters are set just before a command and answers read just after it. A failure leaves its
 * text in the error block and travels up as ErrorCode, while ReceiptRestart ends in PrintReceipt.
 */
#include "print_common.h"

#include <cmath>

#include "documents/line_format.h"
#include "driver/command_effects.h"
#include "driver/printer_steps.h"
#include "framework/errors.h"
#include "qel/platform/time.h"

namespace qel::printing {

void Fail(__QEL_ERROR_INFO& block, uint32_t code, const std::string& text) {
  SetLongText(block.Text, text);
  throw ErrorCode{code};
}

void Refuse(OperationContext& ctx, __QEL_ERROR_INFO& block, uint32_t code, const std::string& text) {
  ctx.Services().WriteLog(text);
  Fail(block, code, text);
}

// The limit check compares whole units: 999999.99 gives 9999999900 and passes kLineLimitCurrency,
// 999999.99006 rounds to 9999999901 and does not.
double CurrencyUnits(double amount) { return std::nearbyint(amount * 10000.0); }

int32_t ReadDocNumber(OperationContext& ctx, __QEL_ERROR_INFO& block) {
  ReadRegister(ctx.Driver(), block, kDocNumberRegister);
  // The answer sits in a field that SendPayments also writes, so it is taken before another
  // command is prepared.
  return ctx.Driver().IntParam2;
}

int32_t ReadMoneyScale(OperationContext& ctx, __QEL_ERROR_INFO& block) {
  ReadStatus(ctx.Driver(), block);
  return MoneyScale(ctx.Driver().PointPosition);
}

void SetRegistrationMode(OperationContext& ctx, __QEL_ERROR_INFO& block) {
  SetMode(ctx.Driver(), block, kModeRegistration, ctx.Settings().Password, fiscal_err::kRegistrationMode);
}

void RequireMappedTenders(OperationContext& ctx, __QEL_ERROR_INFO& block, const __QEL_DOCUMENT_PRINT_DATA& doc) {
  const uint32_t count = HostItemCount(doc);
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem* item = HostItem(doc, i);
    // Written as !(x > 0) so that NaN is skipped too; RequirePrintableAmounts refuses it. Change
    // tenders (below 0) need no mapping because they are never sent as payments.
    if (!item || item->ItemType != kItemTender || !(item->Tender.Amount > 0.0)) continue;
    if (ctx.Settings().PaymentMeanByTenderID(item->Tender.TenderID)) continue;
    Refuse(ctx, block, fiscal_err::kTenderNotMapped.code,
           Format(fiscal_err::kTenderNotMapped.text, static_cast<int>(item->Tender.TenderID)));
  }
}

namespace {

std::string AmountText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0.0 ? "-Infinity" : "Infinity";
  return Format("%.2f", value);
}

[[noreturn]] void RefuseAmount(OperationContext& ctx, __QEL_ERROR_INFO& block, const DocumentItem& item,
                               const char* field, double value) {
  const FiscalError& failure = fiscal_err::kBadAmount;
  Refuse(ctx, block, failure.code,
         ctx.Services().FailureText(failure, {std::to_string(item.ItemID), field, AmountText(value)}));
}

void RequireFinite(OperationContext& ctx, __QEL_ERROR_INFO& block, const DocumentItem& item, const char* field,
                   double value) {
  if (!std::isfinite(value)) RefuseAmount(ctx, block, item, field, value);
}

}  // namespace

// Items are dereferenced without a null test: RequireDocument has already refused a list with a
// null entry.
void RequirePrintableAmounts(OperationContext& ctx, __QEL_ERROR_INFO& block, const __QEL_DOCUMENT_PRINT_DATA& doc,
                             LineAmount registered) {
  const uint32_t count = HostItemCount(doc);
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem& item = *HostItem(doc, i);
    switch (item.ItemType) {
      case kItemSale: {
        RequireFinite(ctx, block, item, "Quantity", item.Sale.Quantity);
        RequireFinite(ctx, block, item, "Price", item.Sale.Price);
        RequireFinite(ctx, block, item, "Subtotal", item.Sale.Subtotal);
        // These checks come before the limit: a NaN compares false with it and would pass.
        RequireFinite(ctx, block, item, "Total", item.Sale.Total);
        const double amount =
            registered == LineAmount::kSubtotalWithDiscounts ? item.Sale.Subtotal : item.Sale.Total;
        if (CurrencyUnits(amount) > kLineLimitCurrency)
          Refuse(ctx, block, fiscal_err::kLineLimit.code,
                 ctx.Services().FailureText(fiscal_err::kLineLimit, {std::to_string(item.ItemID), AmountText(amount)}));
        break;
      }
      case kItemTender: RequireFinite(ctx, block, item, "Amount", item.Tender.Amount); break;
      case kItemDiscount:
        // Returns and annulments register Total and send no discounts, so a bad discount amount
        // does not stop them.
        if (registered == LineAmount::kSubtotalWithDiscounts)
          RequireFinite(ctx, block, item, "DiscountAmount", item.Discount.DiscountAmount);
        break;
      default:
        break;
    }
  }
}

// Reads Tender without looking at the item type, so RequireTendersOnly has to run first. Zero is
// accepted: PrintRecords logs such a tender but sends no record.
void RequireCashAmounts(OperationContext& ctx, __QEL_ERROR_INFO& block, const __QEL_DOCUMENT_PRINT_DATA& doc) {
  const uint32_t count = HostItemCount(doc);
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem& item = *HostItem(doc, i);
    const double amount = item.Tender.Amount;
    if (!std::isfinite(amount) || amount < 0.0) RefuseAmount(ctx, block, item, "Amount", amount);
  }
}

void NetChange(OperationContext& ctx, __QEL_DOCUMENT_PRINT_DATA& doc) {
  const uint32_t count = HostItemCount(doc);
  auto isCash = [&](const DocumentItem& tender) {
    const TPaymentMeanInfo* mean = ctx.Settings().PaymentMeanByTenderID(tender.Tender.TenderID);
    return mean && mean->Index == kCashPaymentType;
  };
  // The first tender, in host order, that absorbs the change and passes the test.
  auto partner = [&](const DocumentItem& change, auto&& test) -> DocumentItem* {
    // The sum must stay strictly above 0, so a tender of 30 cannot absorb a change of -30. A
    // change tender cannot pick itself either, since its doubled amount is negative.
    for (uint32_t j = 0; j < count; ++j) {
      DocumentItem* tender = HostItem(doc, j);
      if (tender && tender->ItemType == kItemTender && tender->Tender.Amount + change.Tender.Amount > 0.0 &&
          test(*tender))
        return tender;
    }
    return nullptr;
  };
  for (uint32_t i = 0; i < count; ++i) {
    DocumentItem* change = HostItem(doc, i);
    if (!change || change->ItemType != kItemTender || !(change->Tender.Amount < 0.0)) continue;
    // With card 50, cash 20 and change -30, cash would fall to -10, so the second search takes the
    // card and leaves it at 20.
    DocumentItem* into = partner(*change, isCash);
    if (!into) into = partner(*change, [](const DocumentItem&) { return true; });
    // The change tender keeps its negative amount, so a second pass over the same document would
    // subtract it again. Without a partner nothing is altered, and SendPayments skips the negative
    // tender.
    if (into) into->Tender.Amount += change->Tender.Amount;
  }
}

void SendPayments(OperationContext& ctx, __QEL_ERROR_INFO& block, const CDocPrintHelper& copy, int32_t scale) {
  CDriverCommands& d = ctx.Driver();
  for (int32_t p = copy.NextOfType(-1, kItemTender); p >= 0; p = copy.NextOfType(p, kItemTender)) {
    const DocumentItem& tender = *copy.Item(p);
    if (!(tender.Tender.Amount > 0.0)) continue;
    const TPaymentMeanInfo* mean = ctx.Settings().PaymentMeanByTenderID(tender.Tender.TenderID);
    // Refused before printing; kept for a mapping changed under the receipt.
    if (!mean)
      Fail(block, fiscal_err::kTenderNotMapped.code,
           Format(fiscal_err::kTenderNotMapped.text, static_cast<int>(tender.Tender.TenderID)));
    // The printer takes the amount multiplied by the scale: 12.5 at a scale of 100 goes as 1250.
    d.AmountParam = tender.Tender.Amount * scale;
    d.IntParam2 = mean->Index;
    d.CheckedCallWithRetry(block, ocPayment, "ocPayment", fiscal_err::kDiscount, ResendRule::RestartReceipt());
  }
}

void PrintReceipt(OperationContext& ctx, __QEL_ERROR_INFO& block, int32_t& docNumber,
                  const std::function<void()>& print, const std::function<void()>& onFailure) {
  // Left only by a return or an exception. If onFailure throws, its exception replaces the step's
  // own.
  for (;;) {
    try {
      print();
      return;
    } catch (const ReceiptRestart&) {
      // Cancelled below, outside the handler: its failure is the document's.
    } catch (const ErrorCode& e) {
      if (e.code != fiscal_err::kOutcomeUnknown.code) {
        onFailure();
        throw;
      }
      // Nothing is left open, but what the printer did stays the thing to report.
      if (!VoidReceiptAside(ctx.Driver(), block)) ctx.Services().WriteLog("The receipt could not be voided.");
      throw;
    }
    CancelReceipt(ctx, block);
    // docNumber is the caller's variable, which the print steps also use, so the next run's
    // CloseReceipt compares with the number as it stands after the cancel.
    docNumber = ReadDocNumber(ctx, block);
  }
}

void PrintReceiptAtTotals(OperationContext& ctx, __QEL_ERROR_INFO& block, __QEL_DOCUMENT_PRINT_DATA& doc,
                          int32_t& docNumber, int32_t command, const char* operationName,
                          const std::function<void()>& onFailure) {
  CDriverCommands& d = ctx.Driver();
  CDocPrintHelper copy;
  // Lives outside the print steps so that it survives a restart: netting 100 with -30 twice would
  // leave 40 instead of 70.
  bool netted = false;
  PrintReceipt(
      ctx, block, docNumber,
      [&] {
        const int32_t scale = ReadMoneyScale(ctx, block);
        SetRegistrationMode(ctx, block);
        copy.Assign(doc);
        for (int32_t p = copy.NextOfType(-1, kItemSale); p >= 0; p = copy.NextOfType(p, kItemSale)) {
          const DocumentItem& item = *copy.Item(p);
          std::string quantity = QuantityText(item);
          d.TextParam = SaleLine(item, quantity);
          d.AmountParam = item.Sale.Total * scale;
          d.CheckedCallWithRetry(block, command, operationName, fiscal_err::kSaleItem, ResendRule::RestartReceipt());
        }
        // Waits until the goods lines are through, so a failure in one of them on the first run
        // leaves the host's tenders as they came.
        if (!netted) NetChange(ctx, doc);
        netted = true;
        SendPayments(ctx, block, copy, scale);
        CloseReceipt(ctx, block, docNumber);
      },
      onFailure);
}

void CloseReceipt(OperationContext& ctx, __QEL_ERROR_INFO& block, int32_t docNumber) {
  CDriverCommands& d = ctx.Driver();
  d.CheckedCallWithRetry(block, ocCloseReceipt, "ocCloseReceipt", fiscal_err::kCloseReceipt,
                         ResendRule::VerifyFirst([&d, docNumber] { return ReceiptClosed(d, docNumber); }));
}

void ShowCancelMessage(OperationContext& ctx, __QEL_ERROR_INFO& block) {
  ctx.Services().DialogBoxById(&block, msg::kInformation.number, msg::kInformation.text, msg::kPrintingCanceled.number,
                               msg::kPrintingCanceled.text, 0, kButtonsOk, 0, 0);
}

void CancelReceipt(OperationContext& ctx, __QEL_ERROR_INFO& block) {
  ctx.Driver().CheckedCallWithRetry(block, ocCancelCheck, "ocCancelCheck", fiscal_err::kVoidReceipt);
}

void MarkFiscalized(__QEL_DOCUMENT_PRINT_DATA& doc) {
  doc.Document.Fiscalized = 1;
  doc.Document.FiscalizeDateTime = platform::SystemClock().Now();
}

// ForeignID gets the number as decimal text. Cash records use the overload without a number.
void MarkFiscalized(__QEL_DOCUMENT_PRINT_DATA& doc, int32_t docNumber) {
  MarkFiscalized(doc);
  SetFixedText(doc.Document.ForeignID, Format("%d", static_cast<int>(docNumber)));
}

}  // namespace qel::printing
