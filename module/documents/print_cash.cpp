// Cash records: one cash-out or cash-in record per tender item.
#include "documents/print_dispatch.h"
#include "driver/command_effects.h"
#include "driver/driver_commands.h"
#include "framework/errors.h"
#include "print_common.h"

namespace qel {

using namespace printing;

namespace {

// Every item of a cash document is a tender; checked before anything is printed.
void RequireTendersOnly(__QEL_ERROR_INFO& block, const __QEL_DOCUMENT_PRINT_DATA& doc) {
  const uint32_t count = HostItemCount(doc);
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem* item = HostItem(doc, i);
    const int32_t type = item ? item->ItemType : 0;
    if (type != kItemTender)
      Fail(block, fiscal_err::kItemType.code,
           Format("ItemType: %d Accceptable Item Type: %d", static_cast<int>(type), static_cast<int>(kItemTender)));
  }
}

struct CashKind {
  int32_t command;
  const char* operationName;
  const FiscalError& failure;
  const char* itemLog;
};

constexpr CashKind kCashOut{ocCashOutcome, "ocCashOutcome", fiscal_err::kCashOut, "Cash export TenderID: %d Total: %g"};
constexpr CashKind kCashIn{ocCashIncome, "ocCashIncome", fiscal_err::kCashIn, "Cash import TenderID: %d Total: %g"};

void PrintRecords(OperationContext& ctx, __QEL_ERROR_INFO& block, __QEL_DOCUMENT_PRINT_DATA& doc, int32_t scale,
                  const CashKind& kind) {
  RequireTendersOnly(block, doc);
  RequireCashAmounts(ctx, block, doc);
  CDriverCommands& d = ctx.Driver();
  const uint32_t count = HostItemCount(doc);
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem& item = *HostItem(doc, i);
    if (item.Tender.Amount > 0.0) {
      // A record is complete on the printer when it is done: before one is
      // sent again the drawer tells whether the last one went through.
      d.CheckedCallWithRetry(block, ocGetSessionTotals, "ocGetSessionTotals", fiscal_err::kSessionTotals);
      const double drawer = d.AmountParam;
      const double sum = item.Tender.Amount * scale;
      const double change = kind.command == ocCashIncome ? sum : -sum;
      d.AmountParam = sum;
      d.CheckedCallWithRetry(block, kind.command, kind.operationName, kind.failure,
                             ResendRule::VerifyFirst([&d, drawer, change] { return DrawerMoved(d, drawer, change); }));
    }
    ctx.Services().WriteLog(Format(kind.itemLog, static_cast<int>(item.Tender.TenderID), item.Tender.Amount));
  }
  MarkFiscalized(doc);
}

}  // namespace

void PrintCashOut(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc) {
  __QEL_ERROR_INFO& block = request->Error;
  const int32_t scale = ReadMoneyScale(ctx, block);
  SetRegistrationMode(ctx, block);
  ctx.Services().WriteLog("Cash export");
  try {
    PrintRecords(ctx, block, doc, scale, kCashOut);
  } catch (const ErrorCode&) {
    // The records already printed stay printed: nothing to cancel.
    ShowCancelMessage(ctx, block);
    throw;
  }
}

void PrintCashIn(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc) {
  __QEL_ERROR_INFO& block = request->Error;
  ctx.Services().WriteLog("Cash import");
  const int32_t scale = ReadMoneyScale(ctx, block);
  SetRegistrationMode(ctx, block);
  PrintRecords(ctx, block, doc, scale, kCashIn);
}

}  // namespace qel
