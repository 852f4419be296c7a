#include "documents/print_common.h"

#include <cmath>

#include "documents/line_format.h"
#include "driver/command_effects.h"
#include "driver/driver_commands.h"
#include "fp/cqelfp.h"
#include "framework/errors.h"
#include "qel/platform/time.h"
#include "settings/settings.h"

namespace qel::printing {

void Fail(__QEL_ERROR_INFO& block, uint32_t code, const std::string& text) {
  SetLongText(block.Text, text);
  throw ErrorCode{code};
}

void Refuse(CQELFP& fp, __QEL_ERROR_INFO& block, uint32_t code, const std::string& text) {
  fp.WriteLog(text);
  Fail(block, code, text);
}

double CurrencyUnits(double amount) { return std::nearbyint(amount * 10000.0); }

int32_t ReadDocNumber(CQELFP& fp, __QEL_ERROR_INFO& block) {
  CDriverCommands& d = fp.Driver;
  d.IntParam1 = kDocNumberRegister;
  d.IntParam2 = 0;
  d.IntParam3 = 0;
  d.IntParam4 = 0;
  d.CheckedCall(block, ocGetOperationRegister, "ocGetOperationRegister");
  return d.IntParam2;
}

int32_t ReadMoneyScale(CQELFP& fp, __QEL_ERROR_INFO& block) {
  fp.Driver.CheckedCall(block, ocGetShortECRStatus, "ocGetShortECRStatus");
  return MoneyScale(fp.Driver.PointPosition);
}

void SetRegistrationMode(CQELFP& fp, __QEL_ERROR_INFO& block) {
  CDriverCommands& d = fp.Driver;
  d.IntParam1 = 1;
  d.TextParam = fp.Settings().Password;
  d.CheckedCallWithRetry(block, ocSetMode, "ocSetMode", fiscal_err::kRegistrationMode);
}

void RequireMappedTenders(CQELFP& fp, __QEL_ERROR_INFO& block, const __QEL_DOCUMENT_PRINT_DATA& doc) {
  const uint32_t count = HostItemCount(doc);
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem* item = HostItem(doc, i);
    if (!item || item->ItemType != kItemTender || !(item->Tender.Amount > 0.0)) continue;
    if (fp.Settings().PaymentMeanByTenderID(item->Tender.TenderID)) continue;
    Refuse(fp, block, fiscal_err::kTenderNotMapped.code,
           Format(fiscal_err::kTenderNotMapped.text, static_cast<int>(item->Tender.TenderID)));
  }
}

namespace {

std::string AmountText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0.0 ? "-Infinity" : "Infinity";
  return Format("%.2f", value);
}

[[noreturn]] void RefuseAmount(CQELFP& fp, __QEL_ERROR_INFO& block, const DocumentItem& item, const char* field,
                               double value) {
  const FiscalError& failure = fiscal_err::kBadAmount;
  Refuse(fp, block, failure.code,
         FillPlaceholders(fp.LoadMessage(failure.message, failure.text),
                          {std::to_string(item.ItemID), field, AmountText(value)}));
}

void RequireFinite(CQELFP& fp, __QEL_ERROR_INFO& block, const DocumentItem& item, const char* field, double value) {
  if (!std::isfinite(value)) RefuseAmount(fp, block, item, field, value);
}

}  // namespace

void RequirePrintableAmounts(CQELFP& fp, __QEL_ERROR_INFO& block, const __QEL_DOCUMENT_PRINT_DATA& doc,
                             LineAmount registered) {
  const uint32_t count = HostItemCount(doc);
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem& item = *HostItem(doc, i);
    switch (item.ItemType) {
      case kItemSale: {
        RequireFinite(fp, block, item, "Quantity", item.Sale.Quantity);
        RequireFinite(fp, block, item, "Price", item.Sale.Price);
        RequireFinite(fp, block, item, "Subtotal", item.Sale.Subtotal);
        RequireFinite(fp, block, item, "Total", item.Sale.Total);
        const double amount =
            registered == LineAmount::kSubtotalWithDiscounts ? item.Sale.Subtotal : item.Sale.Total;
        if (CurrencyUnits(amount) > kLineLimitCurrency)
          Refuse(fp, block, fiscal_err::kLineLimit.code,
                 FillPlaceholders(fp.LoadMessage(fiscal_err::kLineLimit.message, fiscal_err::kLineLimit.text),
                                  {std::to_string(item.ItemID), AmountText(amount)}));
        break;
      }
      case kItemTender:
        RequireFinite(fp, block, item, "Amount", item.Tender.Amount);
        break;
      case kItemDiscount:
        if (registered == LineAmount::kSubtotalWithDiscounts)
          RequireFinite(fp, block, item, "DiscountAmount", item.Discount.DiscountAmount);
        break;
      default:
        break;
    }
  }
}

void RequireCashAmounts(CQELFP& fp, __QEL_ERROR_INFO& block, const __QEL_DOCUMENT_PRINT_DATA& doc) {
  const uint32_t count = HostItemCount(doc);
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem& item = *HostItem(doc, i);
    const double amount = item.Tender.Amount;
    if (!std::isfinite(amount) || amount < 0.0) RefuseAmount(fp, block, item, "Amount", amount);
  }
}

void NetChange(CQELFP& fp, __QEL_DOCUMENT_PRINT_DATA& doc) {
  const uint32_t count = HostItemCount(doc);
  auto isCash = [&](const DocumentItem& tender) {
    const TPaymentMeanInfo* mean = fp.Settings().PaymentMeanByTenderID(tender.Tender.TenderID);
    return mean && mean->Index == kCashPaymentType;
  };
  // The first tender, in host order, that absorbs the change and passes the test.
  auto partner = [&](const DocumentItem& change, auto&& test) -> DocumentItem* {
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
    DocumentItem* into = partner(*change, isCash);
    if (!into) into = partner(*change, [](const DocumentItem&) { return true; });
    if (into) into->Tender.Amount += change->Tender.Amount;
  }
}

void SendPayments(CQELFP& fp, __QEL_ERROR_INFO& block, const CDocPrintHelper& copy, int32_t scale) {
  CDriverCommands& d = fp.Driver;
  for (int32_t p = copy.NextOfType(-1, kItemTender); p >= 0; p = copy.NextOfType(p, kItemTender)) {
    const DocumentItem& tender = *copy.Item(p);
    if (!(tender.Tender.Amount > 0.0)) continue;
    const TPaymentMeanInfo* mean = fp.Settings().PaymentMeanByTenderID(tender.Tender.TenderID);
    // Refused before printing; kept for a mapping changed under the receipt.
    if (!mean)
      Fail(block, fiscal_err::kTenderNotMapped.code,
           Format(fiscal_err::kTenderNotMapped.text, static_cast<int>(tender.Tender.TenderID)));
    d.AmountParam = tender.Tender.Amount * scale;
    d.IntParam2 = mean->Index;
    d.CheckedCallWithRetry(block, ocPayment, "ocPayment", fiscal_err::kDiscount, ResendRule::RestartReceipt());
  }
}

void PrintReceipt(CQELFP& fp, __QEL_ERROR_INFO& block, int32_t& docNumber, const std::function<void()>& print,
                  const std::function<void()>& onFailure) {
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
      if (!VoidReceiptAside(fp.Driver, block)) fp.WriteLog("The receipt could not be voided.");
      throw;
    }
    CancelReceipt(fp, block);
    docNumber = ReadDocNumber(fp, block);
  }
}

void PrintReceiptAtTotals(CQELFP& fp, __QEL_ERROR_INFO& block, __QEL_DOCUMENT_PRINT_DATA& doc, int32_t& docNumber,
                          int32_t command, const char* operationName, const std::function<void()>& onFailure) {
  CDriverCommands& d = fp.Driver;
  CDocPrintHelper copy;
  bool netted = false;
  PrintReceipt(
      fp, block, docNumber,
      [&] {
        const int32_t scale = ReadMoneyScale(fp, block);
        SetRegistrationMode(fp, block);
        copy.Assign(doc);
        for (int32_t p = copy.NextOfType(-1, kItemSale); p >= 0; p = copy.NextOfType(p, kItemSale)) {
          const DocumentItem& item = *copy.Item(p);
          std::string quantity = QuantityText(item);
          d.TextParam = SaleLine(item, quantity);
          d.AmountParam = item.Sale.Total * scale;
          d.CheckedCallWithRetry(block, command, operationName, fiscal_err::kSaleItem, ResendRule::RestartReceipt());
        }
        if (!netted) NetChange(fp, doc);
        netted = true;
        SendPayments(fp, block, copy, scale);
        CloseReceipt(fp, block, docNumber);
      },
      onFailure);
}

void CloseReceipt(CQELFP& fp, __QEL_ERROR_INFO& block, int32_t docNumber) {
  CDriverCommands& d = fp.Driver;
  d.CheckedCallWithRetry(block, ocCloseReceipt, "ocCloseReceipt", fiscal_err::kCloseReceipt,
                         ResendRule::VerifyFirst([&d, docNumber] { return ReceiptClosed(d, docNumber); }));
}

void ShowCancelMessage(CQELFP& fp, __QEL_ERROR_INFO& block) {
  fp.DialogBoxById(&block, msg::kInformation.number, msg::kInformation.text, msg::kPrintingCanceled.number,
                   msg::kPrintingCanceled.text, 0, kButtonsOk, 0, 0);
}

void CancelReceipt(CQELFP& fp, __QEL_ERROR_INFO& block) {
  fp.Driver.CheckedCallWithRetry(block, ocCancelCheck, "ocCancelCheck", fiscal_err::kVoidReceipt);
}

void MarkFiscalized(__QEL_DOCUMENT_PRINT_DATA& doc) {
  doc.Document.Fiscalized = 1;
  doc.Document.FiscalizeDateTime = platform::SystemClock().Now();
}

void MarkFiscalized(__QEL_DOCUMENT_PRINT_DATA& doc, int32_t docNumber) {
  MarkFiscalized(doc);
  SetFixedText(doc.Document.ForeignID, Format("%d", static_cast<int>(docNumber)));
}

}  // namespace qel::printing
