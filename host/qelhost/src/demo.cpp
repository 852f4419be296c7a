// The demonstration day: everything a cash desk does between opening and
// closing the shift, on the embedded demonstration shop and configuration.
#include <map>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "data_and_texts.h"
#include "documents.h"
#include "qel/platform/text.h"
#include "session.h"

namespace qel::host {
namespace {

// Builds a goods line from UTF-8 text; FillRecord turns the name and unit into cp1251 when it
// fills the module's record.
LineSpec Goods(const char* name, double quantity, double price, std::vector<DiscountSpec> discounts = {},
               const char* unit = "шт") {
  LineSpec line;
  line.kind = LineSpec::Kind::Goods;
  line.name = name;
  line.unit = unit;
  line.quantity = quantity;
  line.price = price;
  line.discounts = std::move(discounts);
  return line;
}

// No amount: pays what is left of the total.
LineSpec Tender(const std::string& tender, std::optional<double> amount = std::nullopt) {
  LineSpec line;
  line.kind = LineSpec::Kind::Tender;
  line.tender = tender;
  line.amount = amount;
  return line;
}

LineSpec Text(const char* text) {
  LineSpec line;
  line.kind = LineSpec::Kind::Text;
  line.name = text;
  return line;
}

// BuildDocument adds the amount to the total as given, so a discount is passed as a negative
// number.
LineSpec ReceiptDiscount(double amount, int32_t policy) {
  LineSpec line;
  line.kind = LineSpec::Kind::Discount;
  line.amount = amount;
  line.policy = policy;
  return line;
}

}  // namespace

int Demo(Host& host) {
  int steps = 0, failed = 0;
  // Returns its argument, so a step can be counted inside a condition. A failed step is only
  // tallied; whether the day goes on is decided at each call.
  auto count = [&](bool ok) {
    ++steps;
    if (!ok) ++failed;
    return ok;
  };
  // Ends up as the id of the last entry read, so the listing further down can leave out earlier
  // runs. This relies on ReadLog giving entries in ascending id order.
  int64_t logBefore = 0;
  for (const LogEntry& e : host.store().ReadLog()) logBefore = e.id;

  if (!count(DataSeedDemo())) host.Print("demo: the demonstration shop could not be seeded");
  PrintShop(host);
  count(StoreDemoConfiguration(host));

  // Copies of the documents as they were stored; the annulment below has to replace its copy, or
  // the summary would show the old state.
  std::vector<StoredDocument> printed;
  {
    ComponentSession session(host);
    if (count(session.Active())) {
      count(TenderCheckIn(host, session).Ok());
      // This first attempt is not counted by itself. When it returns with Result 0, the old shift
      // is closed and the second attempt takes its place, so a leftover shift does not fail the
      // demo.
      StepResult opened = OpenShiftIn(host, session, 1);
      if (opened.returned && opened.block.Result == 0) {
        // A shift left open by an earlier day that nobody agreed to close
        // here: close it with its Z-report, then open the new one.
        host.Print("demo: closing the shift left open on the printer first");
        count(CloseShiftIn(host, session).Ok());
        opened = OpenShiftIn(host, session, 1);
      }
      count(opened.Ok());

      // Builds, prints and counts one document as one step. The returned id is empty when the
      // document could not be built or stored; a document that was stored but failed to print
      // still gives its id.
      auto print = [&](const char* what, DocumentSpec spec) -> std::optional<int32_t> {
        host.Print("demo: " + std::string(what));
        BuiltDocument built;
        std::string error;
        if (!BuildDocument(host, spec, &built, &error)) {
          count(false);
          host.Print("demo: " + error);
          return std::nullopt;
        }
        const DocumentOutcome outcome = PrintDocumentIn(host, session, built);
        count(outcome.result.Ok());
        if (outcome.stored) printed.push_back(*outcome.stored);
        return outcome.stored ? std::optional<int32_t>(outcome.stored->docId) : std::nullopt;
      };

      // Milk 2 x 45.90 = 91.80, less 5.00 is 86.80; with bread at 32.50 that makes 119.30, and the
      // receipt discount leaves 116.30 for the open cash tender.
      print("a sale with a discount on the milk and a receipt-wide discount",
            {kDocSale,
             {Goods("Молоко 3,2%", 2, 45.90, {DiscountSpec{-5.0, std::nullopt}}), Goods("Хлеб ржаной", 1, 32.50),
              ReceiptDiscount(-3.0, 1), Tender("cash")}});
      // Cheese 0.35 x 620.00 = 217.00 plus coffee 349.00 is 566.00. Of the 600.00 given,
      // BuildDocument returns 34.00 as an added cash line of -34.00.
      const auto withChange = print(
          "a sale paid with 600 in cash (change given)",
          {kDocSale, {Goods("Сыр", 0.35, 620.00, {}, "кг"), Goods("Кофе молотый", 1, 349.00), Tender("cash", 600.0)}});
      // The total is 3 x 89.90 = 269.70; cash takes 100.00 and the open Visa tender gets the
      // remaining 169.70.
      print("a sale paid by two tenders", {kDocSale, {Goods("Чай", 3, 89.90), Tender("cash", 100.0), Tender("Visa")}});
      print("a return of one milk", {kDocReturn, {Goods("Молоко 3,2%", 1, 45.90), Tender("cash")}});
      if (withChange) {
        host.Print("demo: annulment of the sale with change");
        const DocumentOutcome annulled = AnnulIn(host, session, *withChange);
        count(annulled.result.Ok());
        // Puts the annulled state over the earlier copy, so the sale is counted as annulled and
        // stays out of the totals.
        for (StoredDocument& d : printed)
          if (annulled.stored && d.docId == annulled.stored->docId) d = *annulled.stored;
      } else {
        // With no stored sale there is nothing to annul; the skipped step still counts as a
        // failure.
        count(false);
      }
      // In before out: the drawer never runs short.
      print("cash in", {kDocCashIn, {Tender("cash", 1000.0)}});
      print("cash out", {kDocCashOut, {Tender("cash", 500.0)}});
      // A non-fiscal slip by the shop's template, and a text document.
      if (const std::optional<int32_t> slip = DemoSlipTemplate(host); count(slip.has_value())) {
        // The amount stays open: coffee 349.00 - 20.00 plus tea 179.80 puts 508.80 on the card.
        LineSpec card = Tender("Visa");
        card.card = "4276123456789012=2512";
        card.auth = "204417";
        print("a slip by the shop's template, paid by card",
              {kDocSale,
               {Goods("Кофе молотый", 1, 349.00, {DiscountSpec{-20.0, std::nullopt}}), Goods("Чай", 2, 89.90), card},
               *slip});
      }
      print("a text document", {kDocText, {Text("Table 4: two coffees"), Text(""), Text("Thank you!")}});
      count(XReportIn(session).Ok());
      count(CloseShiftIn(host, session).Ok());
    }
    // Runs even when the session never became active, so closing is a counted step in both cases.
    count(session.Close());
  }

  host.Print("operation log of this run:");
  for (const LogEntry& e : host.store().ReadLog())
    if (e.id > logBefore) host.Print("  " + e.at + "  " + platform::Cp1251ToUtf8(e.line));
  PrintStatus(host);

  int fiscalised = 0, annulled = 0;
  // Keyed by document type number, which also fixes the order of the sums in the summary line.
  std::map<int32_t, double> totals;
  host.Print("documents of this run:");
  for (const StoredDocument& d : printed) {
    host.Print("  " + DescribeDocument(d));
    if (d.fiscalized) {
      ++fiscalised;
      // Annulled documents and text documents add nothing to the sums, though both can still count
      // as fiscalised.
      if (!d.annulled && d.docType != kDocText) totals[d.docType] += d.total;
    }
    if (d.annulled) ++annulled;
  }
  std::string sums;
  for (const auto& [type, total] : totals) sums += (sums.empty() ? "" : ", ") + DocTypeName(type) + " " + Money(total);
  host.Print("demo: " + std::to_string(printed.size()) + " documents printed, " + std::to_string(fiscalised) +
             " fiscalised, " + std::to_string(annulled) +
             " annulled; totals (not annulled): " + (sums.empty() ? std::string("none") : sums));
  host.Print("demo: " + std::to_string(steps) + " steps, " +
             (failed == 0 ? std::string("all succeeded") : std::to_string(failed) + " failed"));
  return failed == 0 ? 0 : 1;
}

}  // namespace qel::host
