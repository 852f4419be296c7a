#pragma once
// Steps shared by the fiscal receipts and cash records: the status and mode
// commands, tender checks, change netting, payments, closing and cancelling.
#include <cstdint>
#include <functional>
#include <string>

#include "context/operation_context.h"
#include "documents/doc_print_helper.h"
#include "documents/document_steps.h"
#include "qel/document_records.h"
#include "qel/host_records.h"
#include "qel/platform/text.h"

namespace qel::printing {

using platform::Format;

// The printer's payment type of cash.
constexpr int32_t kCashPaymentType = 0;
// Largest sale, return and annulment line, in OLE currency units (999 999.99).
constexpr double kLineLimitCurrency = 9999999900.0;

// The host's item at a host position (the host's own order).
inline DocumentItem* HostItem(const __QEL_DOCUMENT_PRINT_DATA& doc, uint32_t index) {
  return doc.Items.Data ? doc.Items.Data[index] : nullptr;
}
inline uint32_t HostItemCount(const __QEL_DOCUMENT_PRINT_DATA& doc) {
  return doc.Items.Data ? doc.Items.Count : 0;
}

// Writes the text into the block and throws code; the handler adds result and class.
[[noreturn]] void Fail(__QEL_ERROR_INFO& block, uint32_t code, const std::string& text);
// A refusal before anything is printed: Fail, with the text in the operation log too.
[[noreturn]] void Refuse(OperationContext& ctx, __QEL_ERROR_INFO& block, uint32_t code, const std::string& text);

// Amount in OLE currency units, rounded to the nearest unit (ties to even),
// as the variant conversion to currency gives it.
double CurrencyUnits(double amount);

// Command 18 with register 19: the printer's document number.
int32_t ReadDocNumber(OperationContext& ctx, __QEL_ERROR_INFO& block);
// Command 2: the money scale from the printer's decimal point position.
int32_t ReadMoneyScale(OperationContext& ctx, __QEL_ERROR_INFO& block);
// Command 28: registration mode with the operator password.
void SetRegistrationMode(OperationContext& ctx, __QEL_ERROR_INFO& block);

// The amount a goods line is registered at: the sale registers Subtotal and
// prints its discounts, the return and the annulment register Total.
enum class LineAmount { kSubtotalWithDiscounts, kTotal };

// Refuses, before anything is printed, a receipt with an amount that is no
// number (NaN or infinite) in a goods line, a tender or a printed discount,
// or with a goods line registered above 999 999.99 in money: the printer
// would refuse the line or register another amount. The text names the item.
void RequirePrintableAmounts(OperationContext& ctx, __QEL_ERROR_INFO& block, const __QEL_DOCUMENT_PRINT_DATA& doc,
                             LineAmount registered);
// Refuses a cash document's tender whose Amount is no number or below zero.
void RequireCashAmounts(OperationContext& ctx, __QEL_ERROR_INFO& block, const __QEL_DOCUMENT_PRINT_DATA& doc);

// Adds each change tender (negative Amount) to a tender that stays above 0
// with it: change is given in cash, so the first cash tender (one whose
// payment mean is the printer's cash, payment type 0) that can absorb it,
// else the first tender in host order that can. Changes the host's items.
void NetChange(OperationContext& ctx, __QEL_DOCUMENT_PRINT_DATA& doc);

// Command 27 for every tender above 0, in print order.
void SendPayments(OperationContext& ctx, __QEL_ERROR_INFO& block, const CDocPrintHelper& copy, int32_t scale);

// Prints a receipt: `print` runs its steps from the status query to the
// closing. A step that must not be sent twice raises ReceiptRestart instead
// of being sent again; the receipt is then cancelled, its document number
// read again into docNumber, and `print` runs again from the first line.
// An ErrorCode runs onFailure (the routine's way to end the unfinished
// receipt) and goes on; fiscal_err::kOutcomeUnknown (the printer did not tell
// what a step did)
// goes on as it is, after the receipt is voided on a block of its own.
void PrintReceipt(OperationContext& ctx, __QEL_ERROR_INFO& block, int32_t& docNumber,
                  const std::function<void()>& print, const std::function<void()>& onFailure);

// The receipt of a return or an annulment, by PrintReceipt: status, mode,
// each goods line at its Total by `command` (22 or 30), change netting (once,
// however often the receipt is printed), payments and closing.
void PrintReceiptAtTotals(OperationContext& ctx, __QEL_ERROR_INFO& block, __QEL_DOCUMENT_PRINT_DATA& doc,
                          int32_t& docNumber, int32_t command, const char* operationName,
                          const std::function<void()>& onFailure);

// Command 11. A failure is checked with the printer before anything else:
// when its document number moved past docNumber and no receipt is open, the
// receipt closed and this returns; otherwise the closing is retried or fails
// with its ErrorCode, and a printer that does not tell raises
// fiscal_err::kOutcomeUnknown.
void CloseReceipt(OperationContext& ctx, __QEL_ERROR_INFO& block, int32_t docNumber);

// "Document printing will be canceled." in an information box.
void ShowCancelMessage(OperationContext& ctx, __QEL_ERROR_INFO& block);
// Command 3; a final failure raises fiscal_err::kVoidReceipt.
void CancelReceipt(OperationContext& ctx, __QEL_ERROR_INFO& block);

// Fiscalized, FiscalizeDateTime now, and ForeignID.
void MarkFiscalized(__QEL_DOCUMENT_PRINT_DATA& doc, int32_t docNumber);

}  // namespace qel::printing
