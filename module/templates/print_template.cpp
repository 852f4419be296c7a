// Template and text documents: rendered line by line and printed as plain
// text in the X-report mode; nothing is registered fiscally.
#include "templates/print_template.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "documents/doc_print_helper.h"
#include "documents/document_steps.h"
#include "documents/line_format.h"
#include "driver/printer_steps.h"
#include "framework/errors.h"
#include "framework/host_libs.h"
#include "templates/pattern_fields.h"

namespace qel {

namespace {

// A line that is printed as it stands: an empty one as a single blank.
const std::string& LineOrBlank(const std::string& line) {
  static const std::string kBlank = " ";
  return line.empty() ? kBlank : line;
}

bool HasCardTexts(const DocumentItem& tender) {
  return tender.Tender.CardText[0] != 0 || tender.Tender.AuthCode[0] != 0 || tender.Tender.CardAttributes[0] != 0;
}

class TemplateRenderer {
 public:
  TemplateRenderer(const __QEL_DOCUMENT_PRINT_DATA& doc, const TemplateSources& sources, TemplateOutput& out)
      : doc_(doc), sources_(sources), out_(out) {
    copy_.Assign(doc);
    SumLinkedDiscounts();
  }

  void Document(const CDoc& layout) {
    const DocumentFields documentFields(doc_.Document, sources_.regional);
    for (const std::string& line : layout.DocHeaderLines) Render(LineOrBlank(line), documentFields);
    Clients(layout);
    GoodsLines(layout);
    for (int32_t p = copy_.NextUnlinkedOfType(-1, kItemDiscount); p >= 0;
         p = copy_.NextUnlinkedOfType(p, kItemDiscount))
      Render(layout.TotalDiscountItem, TotalDiscountFields(*copy_.Item(p)));
    Total(layout);
    Tenders(layout);
    for (const std::string& line : layout.DocFooterLines) Render(LineOrBlank(line), documentFields);
    out_.DocumentEnd();
  }

 private:
  // Layout patterns live as long as the rendering: each is split once.
  const PatternPieces& Pieces(const std::string& pattern) {
    const auto [found, added] = pieces_.try_emplace(&pattern);
    if (added) {
      try {
        found->second = SplitPattern(pattern);
      } catch (...) {
        pieces_.erase(found);
        throw;
      }
    }
    return found->second;
  }
  void Render(const std::string& pattern, const PatternFields& fields, size_t width = kTemplateLineWidth) {
    lines_.clear();
    text_.clear();
    SubstituteFields(Pieces(pattern), fields, text_);
    WrapText(text_, width, lines_);
    Emit();
  }
  void Emit() {
    for (const std::string& line : lines_) out_.Line(line);
  }
  // BEFORE... and AFTER... lines go as they stand, when there are any.
  void Verbatim(const std::string& line) {
    if (!line.empty()) out_.Line(line);
  }

  void Clients(const CDoc& layout) {
    for (int32_t p = copy_.NextOfType(-1, kItemClient); p >= 0; p = copy_.NextOfType(p, kItemClient)) {
      __QEL_CLIENT_INFO client{};
      if (!sources_.client(copy_.Item(p)->Client.ClientID, client)) throw ErrorCode{err::kFailed};
      Render(layout.ClientItem, ClientFields(client, sources_.regional));
    }
  }

  void GoodsLines(const CDoc& layout) {
    for (int32_t p = copy_.NextOfType(-1, kItemSale); p >= 0; p = copy_.NextOfType(p, kItemSale)) {
      const DocumentItem& item = *copy_.Item(p);
      Verbatim(layout.BeforeSaleItem);
      if (IsAutoSaleLine(layout.SaleItem)) {
        lines_.clear();
        RenderSaleItem(layout.SaleItem, item, sources_.regional.DecimalSeparator, lines_);
        Emit();
      } else {
        Render(layout.SaleItem, SaleItemFields(item));
      }
      const double sum = LinkedSum(item);
      if (sum != 0.0) Render(layout.DiscountItem, DiscountSumFields(item, sum));
      Verbatim(layout.AfterSaleItem);
    }
  }

  // LinkedDiscountSum for every goods line in one walk: the discounts that
  // name an item's ID added in print order, as the walk from the item adds
  // them, instead of a walk of the whole document per line.
  void SumLinkedDiscounts() {
    for (int32_t p = copy_.NextOfType(-1, kItemDiscount); p >= 0; p = copy_.NextOfType(p, kItemDiscount)) {
      const DocumentItem& discount = *copy_.Item(p);
      if (discount.LinkCount == 0 || !discount.Links) continue;
      // Each owner once, however often the discount names it.
      owners_.assign(discount.Links, discount.Links + discount.LinkCount);
      std::sort(owners_.begin(), owners_.end());
      owners_.erase(std::unique(owners_.begin(), owners_.end()), owners_.end());
      for (const int32_t owner : owners_) linkedSums_[owner] += discount.Discount.DiscountAmount;
    }
  }
  double LinkedSum(const DocumentItem& item) const {
    const auto found = linkedSums_.find(item.ItemID);
    return sources_.roundMoney(found == linkedSums_.end() ? 0.0 : found->second);
  }

  void Total(const CDoc& layout) {
    Verbatim(layout.BeforeDocTotalLine);
    Render(layout.DocTotalLine, DocTotalFields(doc_.Document),
           layout.EmphasizeDocTotalLine ? kEmphasizedLineWidth : kTemplateLineWidth);
    Verbatim(layout.AfterDocTotalLine);
  }

  void Tenders(const CDoc& layout) {
    const DocumentItem* change = nullptr;
    for (int32_t p = copy_.NextOfType(-1, kItemTender); p >= 0; p = copy_.NextOfType(p, kItemTender)) {
      const DocumentItem& tender = *copy_.Item(p);
      if (tender.Tender.Amount < 0.0) {  // the change, printed after the tenders (the last one wins)
        change = &tender;
        continue;
      }
      const TPaymentMeanInfo* mean = sources_.settings.PaymentMeanByTenderID(tender.Tender.TenderID);
      const std::string_view name = mean ? std::string_view(mean->Name) : std::string_view();
      Render(HasCardTexts(tender) ? layout.TenderItemEx : layout.TenderItem, TenderFields(tender, name));
    }
    if (change) Render(layout.TenderItem, TenderFields(*change, {}));
  }

  const __QEL_DOCUMENT_PRINT_DATA& doc_;
  const TemplateSources& sources_;
  TemplateOutput& out_;
  CDocPrintHelper copy_;
  std::unordered_map<int32_t, double> linkedSums_;  // by the goods line's ItemID
  std::vector<int32_t> owners_;                     // one discount's owners while they are summed
  std::unordered_map<const std::string*, PatternPieces> pieces_;  // by the layout's pattern
  std::string text_;                                // a pattern's text before it is wrapped
  std::vector<std::string> lines_;
};

// Each line with command 17, a failure final; each document's end with the
// footer, command 32 with its retry question.
class PrinterOutput final : public TemplateOutput {
 public:
  PrinterOutput(CDriverCommands& driver, __QEL_ERROR_INFO& block) : d_(driver), block_(block) {}
  void Line(const std::string& line) override {
    d_.TextParam = line;
    d_.CheckedCall(block_, ocPrintString, "ocPrintString");
  }
  void DocumentEnd() override {
    d_.CheckedCallWithRetry(block_, ocPrintFooter, "ocPrintFooter", fiscal_err::kPrintFooter);
  }

 private:
  CDriverCommands& d_;
  __QEL_ERROR_INFO& block_;
};

void SetXReportMode(OperationContext& ctx, __QEL_ERROR_INFO& block) {
  SetMode(ctx.Driver(), block, kModeXReport, ctx.Settings().SAPassword, fiscal_err::kXReportMode);
}

[[noreturn]] void RefuseMissingTemplate(OperationContext& ctx, __QEL_ERROR_INFO& block, int32_t templateId) {
  const FiscalError& failure = fiscal_err::kTemplateMissing;
  const std::string text = ctx.Services().FailureText(failure, {std::to_string(templateId)});
  ctx.Services().WriteLog(text);
  SetLongText(block.Text, text);
  throw ErrorCode{failure.code};
}

}  // namespace

void RenderTemplateDocument(const CDocTemplate& layout, const __QEL_DOCUMENT_PRINT_DATA& doc,
                            const TemplateSources& sources, TemplateOutput& out) {
  TemplateRenderer renderer(doc, sources, out);
  for (const CDoc& document : layout.Docs) renderer.Document(document);
}

void PrintTemplateDocument(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc,
                           const TemplateLookup& findTemplate) {
  __QEL_ERROR_INFO& block = request->Error;
  const int32_t templateId = doc.TemplateId;
  const CDocTemplatePtr layout = findTemplate ? findTemplate(templateId, block) : nullptr;
  if (!layout) RefuseMissingTemplate(ctx, block, templateId);
  printing::RequireMappedTenders(ctx, block, doc);

  uint16_t language = 0;
  bool languageKnown = false;
  const TemplateSources sources{
      ctx.Settings(),
      [&](int32_t clientId, __QEL_CLIENT_INFO& client) {
        if (!languageKnown) {
          language = ctx.Services().WorkstationLanguage(0);
          languageKnown = true;
        }
        __QEL_ERROR_INFO status{};
        return HostLibs().GetClientInfoEx(&status, -1, clientId, &client, language);
      },
      [](double amount) { return HostLibs().QELRoundMoney(amount, 0); },
      platform::WorkstationRegionalSettings(),
  };
  SetXReportMode(ctx, block);
  PrinterOutput out(ctx.Driver(), block);
  RenderTemplateDocument(*layout, doc, sources, out);
}

void PrintTextDocument(OperationContext& ctx, PerformRequest* request, __QEL_DOCUMENT_PRINT_DATA& doc) {
  __QEL_ERROR_INFO& block = request->Error;
  SetXReportMode(ctx, block);
  PrinterOutput out(ctx.Driver(), block);
  const uint32_t count = doc.Items.Data ? doc.Items.Count : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const DocumentItem* item = doc.Items.Data[i];
    if (item && item->ItemType == kItemText) out.Line(LineOrBlank(std::string(FieldText(item->TextLine.Text))));
  }
  out.DocumentEnd();
  printing::MarkFiscalized(doc);
}

}  // namespace qel
