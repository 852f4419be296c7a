// Sale receipt: client lines, goods lines with their own discounts and
// surcharges, client and receipt-wide discounts, payments, closing.
#include <cmath>
#include <optional>

#include "documents/line_format.h"
#include "documents/print_dispatch.h"
#include "driver/driver_commands.h"
#include "framework/errors.h"
#include "framework/host_libs.h"
#include "print_common.h"
#include "qel/platform/text.h"
#include "qel/reference_records.h"

namespace qel {

using namespace printing;

namespace {

// Sales and discounts count together: 1000 pass, 1001 are refused.
constexpr int32_t kMaxSaleAndDiscountItems = 1000;
// Counts tenders with an amount above 0; change tenders (negative) and zero ones don't use up a
// place.
constexpr int32_t kMaxPaidTenders = 4;
constexpr int32_t kDestinationPosition = 1;  // the position just registered
constexpr int32_t kDestinationReceipt = 0;

// Prints one sale document. It keeps references to the context, the request's block and the host's
// document, so it must not outlive the call that made it. Validate fills copy_ and links_ once,
// and each run of the receipt reads them again unchanged.
class SaleReceipt {
 public:
  SaleReceipt(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc)
      : ctx_(ctx), d_(ctx.Driver()), block_(request->Error), doc_(doc) {}

  void Print() {
    // PrintReceipt takes this number by reference and reads it again after a restart, so the
    // closing and MarkFiscalized below see the number of the receipt that was really printed.
    docNumber_ = ReadDocNumber(ctx_, block_);
    Validate();
    PrintReceipt(
        ctx_, block_, docNumber_,
        [this] {
          // These steps can run again from the top after a restart, so they must not alter the
          // document or its copy. The scale comes first because the later amounts are multiplied
          // by it. Receipt-wide discounts follow the goods lines and precede the payments.
          scale_ = ReadMoneyScale(ctx_, block_);
          SetRegistrationMode(ctx_, block_);
          ClientLines();
          GoodsLines();
          ClientDiscounts();
          ReceiptDiscounts();
          SendPayments(ctx_, block_, copy_, scale_);
          CloseReceipt(ctx_, block_, docNumber_);
        },
        [this] {
          ShowCancelMessage(ctx_, block_);
          CancelReceipt(ctx_, block_);
        });
    // Reached only when PrintReceipt returns normally; a cancelled sale is never marked.
    MarkFiscalized(doc_, docNumber_);
  }

 private:
  // Everything that can be refused is refused before the receipt starts.
  void Validate() {
    const uint32_t count = HostItemCount(doc_);
    int32_t saleAndDiscount = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const DocumentItem* item = HostItem(doc_, i);
      if (item && (item->ItemType == kItemSale || item->ItemType == kItemDiscount)) ++saleAndDiscount;
    }
    if (saleAndDiscount > kMaxSaleAndDiscountItems) throw ErrorCode{fiscal_err::kTooManyItems.code};

    int32_t paid = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const DocumentItem* item = HostItem(doc_, i);
      // A null item gets type 0, which is not in the accepted list, and is refused below.
      const int32_t type = item ? item->ItemType : 0;
      if (type == kItemSale || type == kItemClient || type == kItemDiscount) continue;
      if (type == kItemTender) {
        if (item->Tender.Amount > 0.0) ++paid;
        continue;
      }
      Fail(block_, fiscal_err::kItemType.code,
           Format("ItemType: %d Accceptable Item Types: %s", static_cast<int>(type), "2, 3, 4, 5"));
    }
    if (paid > kMaxPaidTenders)
      Fail(block_, fiscal_err::kTenderCount.code, Format(fiscal_err::kTenderCount.text, static_cast<int>(paid)));
    RequireMappedTenders(ctx_, block_, doc_);
    RequirePrintableAmounts(ctx_, block_, doc_, LineAmount::kSubtotalWithDiscounts);
    // The copy is taken only after the checks have passed. The links describe this copy, so they
    // are built after Assign and would have to be rebuilt if the copy were assigned again.
    copy_.Assign(doc_);
    links_.emplace(copy_);
  }

  void PrintText(const std::string& text, const FiscalError& failure) {
    // The text must already be in code page 1251. No ResendRule is given here, whereas lines that
    // carry money ask for a restart of the receipt instead of a second sending.
    d_.TextParam = text;
    d_.CheckedCallWithRetry(block_, ocPrintString, "ocPrintString", failure);
  }
  void DiscountText(const std::string& utf8) { PrintText(platform::Utf8ToCp1251(utf8), fiscal_err::kTextLine); }
  // Command 19 for a negative amount, 20 otherwise, with |amount|.
  void DiscountOrCharge(double amount, int32_t destination) {
    // The sign only chooses the command: -5.5 at a scale of 100 goes out as 550 with ocDiscount,
    // and 5.5 as 550 with ocCharge.
    d_.AmountParam = std::fabs(amount) * scale_;
    d_.IntParam1 = destination;
    if (amount < 0.0)
      d_.CheckedCallWithRetry(block_, ocDiscount, "ocDiscount", fiscal_err::kDiscount, ResendRule::RestartReceipt());
    else
      d_.CheckedCallWithRetry(block_, ocCharge, "ocCharge", fiscal_err::kDiscount, ResendRule::RestartReceipt());
  }
  // The host's language for its records, asked once and only when needed.
  uint16_t Language() {
    // A separate flag marks the answer as known, so a language of 0 is kept like another answer.
    if (!languageKnown_) {
      language_ = ctx_.Services().WorkstationLanguage(0);
      languageKnown_ = true;
    }
    return language_;
  }
  double LinkedSum(int32_t position) const {
    // Dereferences links_, so Validate must have run before.
    return LinkedDiscountSum(copy_, *links_, position,
                             [](double amount) { return HostLibs().QELRoundMoney(amount, 0); });
  }

  void ClientLines() {
    for (int32_t p = copy_.NextOfType(-1, kItemClient); p >= 0; p = copy_.NextOfType(p, kItemClient)) {
      __QEL_CLIENT_INFO client{};
      __QEL_ERROR_INFO status{};
      // The host's error goes to a local record, not to the request's block. The throw happens
      // inside PrintReceipt, which then cancels the receipt.
      if (!HostLibs().GetClientInfoEx(&status, -1, copy_.Item(p)->Client.ClientID, &client, Language()))
        throw ErrorCode{err::kFailed};
      PrintText(ClientLine(client), fiscal_err::kSaleItem);
    }
  }

  void GoodsLines() {
    // The patterns are converted once; a caption is formatted once, and again
    // only for another percent.
    static const std::string discount = platform::Utf8ToCp1251("Скидка: %2.2f%%");
    static const std::string surcharge = platform::Utf8ToCp1251("Наценка: %2.2f%%");
    std::string caption;
    double captionPercent = 0.0;
    bool captionIsDiscount = false;
    for (int32_t p = copy_.NextOfType(-1, kItemSale); p >= 0; p = copy_.NextOfType(p, kItemSale)) {
      const DocumentItem& item = *copy_.Item(p);
      const double subtotal = item.Sale.Subtotal;
      // The quantity and unit price reach the printer only as text within the line: the command
      // registers the subtotal with a quantity of 1.
      std::string quantity = QuantityText(item);
      d_.AmountParam = subtotal * scale_;
      d_.TextParam = SaleLine(item, quantity);
      d_.CheckedCallWithRetry(block_, ocSale, "ocSale", fiscal_err::kSaleItem, ResendRule::RestartReceipt());

      // The discount has to follow its own sale directly, since destination 1 means the position
      // just registered.
      const double sum = LinkedSum(p);
      if (sum == 0.0) continue;
      // A subtotal of 200 with a linked sum of -30 gives 15, printed as 15.00%. A subtotal of 0
      // gives 0 percent instead of a division by zero.
      const double percent = subtotal == 0.0 ? 0.0 : std::fabs(sum) / subtotal * 100.0;
      // The sign is compared too, because a discount and a surcharge of the same percent need
      // different captions.
      if (caption.empty() || percent != captionPercent || (sum < 0.0) != captionIsDiscount) {
        caption = Format((sum < 0.0 ? discount : surcharge).c_str(), percent);
        captionPercent = percent;
        captionIsDiscount = sum < 0.0;
      }
      PrintText(caption, fiscal_err::kTextLine);
      DiscountOrCharge(sum, kDestinationPosition);
    }
  }

  void ClientDiscounts() {
    for (int32_t p = copy_.NextOfType(-1, kItemClient); p >= 0; p = copy_.NextOfType(p, kItemClient)) {
      // A second pass over the client items: their names were printed before the goods, but their
      // discounts apply to the whole receipt.
      const double sum = LinkedSum(p);
      if (sum == 0.0) continue;
      DiscountText(sum < 0.0 ? "Скидка клиенту" : "Наценка");
      DiscountOrCharge(sum, kDestinationReceipt);
    }
  }

  void ReceiptDiscounts() {
    // Only discounts linked to no other item are taken here; those linked to goods lines or
    // clients were already summed in LinkedSum and would otherwise count twice.
    for (int32_t p = copy_.NextUnlinkedOfType(-1, kItemDiscount); p >= 0;
         p = copy_.NextUnlinkedOfType(p, kItemDiscount)) {
      const DocumentItem& item = *copy_.Item(p);
      __QEL_POLICY_SCRIPT_INFO policy{};
      __QEL_ERROR_INFO status{};
      if (!HostLibs().GetPolicyScriptInfo(&status, -1, item.PolicyID, &policy, Language()))
        throw ErrorCode{err::kFailed};
      PrintText(std::string(FieldText(policy.Info.Name)), fiscal_err::kTextLine);
      // Not rounded; a zero amount goes as a surcharge of 0.
      DiscountOrCharge(item.Discount.DiscountAmount, kDestinationReceipt);
    }
  }

  OperationContext& ctx_;
  CDriverCommands& d_;
  __QEL_ERROR_INFO& block_;
  __QEL_DOCUMENT_PRINT_DATA& doc_;
  CDocPrintHelper copy_;
  std::optional<LinkedItems> links_;  // of copy_, made with it
  int32_t docNumber_ = 0;
  int32_t scale_ = 1;
  uint16_t language_ = 0;
  bool languageKnown_ = false;
};

}  // namespace

void PrintSale(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc) {
  SaleReceipt(ctx, request, doc).Print();
}

}  // namespace qel
