// A sale of 1000 goods lines with their discounts, paid by two cards and in
// cash, printed as a slip by the shop's template through QELPerform (module
// loaded by name, the host's libraries, driver work on a host thread, the
// emulator behind COM), against a text document of the very lines the slip
// prints, in the same run. Prints the ratio (target at most 1.1: rendering
// costs nothing next to printing) and the rendering alone per printed line
// (target at most 1 us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_host.h"
#include "documents/doc_print_helper.h"
#include "fprnemu/control.h"
#include "qel/document_records.h"
#include "qel/guid.h"
#include "qel/host_libraries.h"
#include "qel/host_records.h"
#include "qel/platform/com.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"
#include "qel/template_records.h"
#include "qeldblib/host_api.h"
#include "qelxlib/host_api.h"
#include "ratio_reporter.h"
#include "settings/installation_defaults.h"
#include "settings/settings.h"
#include "templates/doc_template.h"
#include "templates/print_template.h"

// The module's driver trace goes nowhere, as on a workstation without a debugger.
extern "C" QEL_EXPORT void qel_debug_output_sink(const char*) {}
extern "C" QEL_EXPORT int qel_debug_output_listened() { return 0; }

namespace {

constexpr int kGoodsLines = 1000;
constexpr int32_t kCash = 1, kCard = 2;

using qel::bench::BenchHost;
using qel::bench::ProgramDirectory;

// The host (bench_host.h) keeps a cash and a card payment mean and the
// shop's slip template, stored for the component before the module loads.
const char* const kConfiguration =
    "[PAYMENTMEAN0]\r\nNAME=CASH\r\nQELTENDERSCOUNT=1\r\nTENDERID0=1\r\n"
    "[PAYMENTMEAN1]\r\nNAME=CARD\r\nINDEX=1\r\nQELTENDERSCOUNT=1\r\nTENDERID0=2\r\n";

// Stores `text` as the component's template; its ID, or -1.
int32_t StoreTemplate(const std::string& text) {
  __QEL_ERROR_INFO status{};
  int32_t transaction = -1;
  __QEL_DOC_TEMPLATE_INFO record{};
  record.TemplateId = -1;
  record.TypeSet = 1;
  record.OwnerKey = BenchHost::ComponentKey();
  std::snprintf(record.TemplateName, sizeof record.TemplateName, "Shop slip");
  if (!StartTransaction(&status, &transaction) || !AddNewDocTemplate(&status, transaction, &record) ||
      !SetDocTemplateDump(&status, transaction, record.TemplateId, text.data(), static_cast<uint32_t>(text.size()),
                          0x0409) ||
      !CommitTransaction(&status, &transaction))
    return -1;
  return record.TemplateId;
}

// ------------------------------------------------------------- documents

// A host document built item by item; items and links live as long as it.
class HostDocument {
 public:
  explicit HostDocument(int32_t docType) {
    std::memset(&data_, 0, sizeof data_);
    data_.Document.DocType = docType;
    data_.TemplateId = -1;
  }
  __QEL_DOCUMENT_ITEM& Add(int32_t type, int32_t link = 0) {
    auto& item = *items_.emplace_back(std::make_unique<__QEL_DOCUMENT_ITEM>());
    std::memset(&item, 0, sizeof item);
    item.ItemID = static_cast<int32_t>(items_.size());
    item.ItemType = type;
    if (link != 0) {
      auto& links = *links_.emplace_back(std::make_unique<int32_t>(link));
      item.LinkCount = 1;
      item.Links = &links;
    }
    pointers_.push_back(&item);
    data_.Items.Count = static_cast<uint32_t>(pointers_.size());
    data_.Items.Data = pointers_.data();
    return item;
  }
  __QEL_DOCUMENT_PRINT_DATA& data() { return data_; }

 private:
  __QEL_DOCUMENT_PRINT_DATA data_;
  std::vector<std::unique_ptr<__QEL_DOCUMENT_ITEM>> items_;
  std::vector<std::unique_ptr<int32_t>> links_;
  std::vector<__QEL_DOCUMENT_ITEM*> pointers_;
};

// 1000 goods lines, each with a discount of its own, a receipt-wide
// discount, two card tenders and cash with change.
std::unique_ptr<HostDocument> Sale(int32_t templateId) {
  auto doc = std::make_unique<HostDocument>(1);
  doc->data().TemplateId = templateId;
  const std::string unit = qel::platform::Utf8ToCp1251("шт");
  double total = 0;
  for (int line = 0; line < kGoodsLines; ++line) {
    __QEL_DOCUMENT_ITEM& sale = doc->Add(2);
    sale.Sale.Quantity = 1 + line % 3;
    sale.Sale.Price = 10.0 + line % 17;
    sale.Sale.Subtotal = sale.Sale.Quantity * sale.Sale.Price;
    sale.Sale.Total = sale.Sale.Subtotal - 1.0;
    total += sale.Sale.Total;
    std::snprintf(sale.Sale.Name, sizeof sale.Sale.Name, "Goods %04d", line + 1);
    std::memcpy(sale.Sale.Unit, unit.c_str(), unit.size() + 1);
    __QEL_DOCUMENT_ITEM& discount = doc->Add(5, sale.ItemID);
    discount.Discount.DiscountAmount = -1.0;
    discount.Discount.DiscountPercent = 100.0 / sale.Sale.Subtotal;
  }
  __QEL_DOCUMENT_ITEM& receiptDiscount = doc->Add(5);
  receiptDiscount.Discount.DiscountAmount = -10.0;
  receiptDiscount.Discount.DiscountPercent = 0.1;
  total -= 10.0;
  doc->data().Document.Total = total;
  for (const char* card : {"4276123456789012=2512", "5469380012345678=2606"}) {
    __QEL_DOCUMENT_ITEM& tender = doc->Add(3);
    tender.Tender.TenderID = kCard;
    tender.Tender.Amount = 1000.0;
    std::snprintf(tender.Tender.CardText, sizeof tender.Tender.CardText, "%s", card);
    std::snprintf(tender.Tender.AuthCode, sizeof tender.Tender.AuthCode, "204417");
  }
  __QEL_DOCUMENT_ITEM& cash = doc->Add(3);
  cash.Tender.TenderID = kCash;
  cash.Tender.Amount = total - 2000.0 + 50.0;
  __QEL_DOCUMENT_ITEM& change = doc->Add(3);
  change.Tender.TenderID = kCash;
  change.Tender.Amount = -50.0;
  return doc;
}

// Collects what a template renders, or only counts it.
class Lines final : public qel::TemplateOutput {
 public:
  explicit Lines(bool keep) : keep_(keep) {}
  void Line(const std::string& line) override {
    ++count_;
    if (keep_) lines_.push_back(line);
  }
  void DocumentEnd() override {}
  const std::vector<std::string>& lines() const { return lines_; }
  size_t count() const { return count_; }

 private:
  bool keep_;
  size_t count_ = 0;
  std::vector<std::string> lines_;
};

struct Fixture {
  std::string templateText;
  qel::CDocTemplate layout{1, 1};
  std::unique_ptr<qel::CQELFPCfg> settings;
  std::unique_ptr<qel::TemplateSources> sources;
  std::unique_ptr<HostDocument> sale;
  std::unique_ptr<HostDocument> text;
  size_t lines = 0;

  bool Load(std::string* error) {
    if (!qel::platform::ReadWholeFile(ProgramDirectory() + "templates/shop_slip_en.tpl", &templateText))
      return (*error = "templates/shop_slip_en.tpl not found beside the program", false);
    layout.LoadFromText(templateText);
    settings = std::make_unique<qel::CQELFPCfg>(qel::InstallationDefaults{}, nullptr);
    settings->PaymentMeans.assign(2, qel::TPaymentMeanInfo{});
    settings->PaymentMeans[0].Name = "CASH";
    settings->PaymentMeans[0].TenderIDs = {kCash};
    settings->PaymentMeans[1].Name = "CARD";
    settings->PaymentMeans[1].Index = 1;
    settings->PaymentMeans[1].TenderIDs = {kCard};
    sources.reset(new qel::TemplateSources{*settings, [](int32_t, __QEL_CLIENT_INFO&) { return false; },
                                           [](double amount) { return QELRoundMoney(amount, 0); },
                                           qel::platform::EnglishRegionalSettings()});
    sale = Sale(1);
    // The text document holds the very lines the slip prints.
    Lines rendered(true);
    qel::RenderTemplateDocument(layout, sale->data(), *sources, rendered);
    lines = rendered.count();
    text = std::make_unique<HostDocument>(7);
    for (const std::string& line : rendered.lines())
      std::snprintf(text->Add(1).TextLine.Text, sizeof(__QEL_TEXT_ITEM_PART::Text), "%s", line.c_str());
    return true;
  }
};

Fixture& Shared() {
  static Fixture fixture;
  static const bool loaded = [] {
    std::string error;
    if (!fixture.Load(&error)) std::fprintf(stderr, "%s\n", error.c_str());
    return fixture.lines > 0;
  }();
  (void)loaded;
  return fixture;
}

// ------------------------------------------------------------ benchmarks

// Both documents on one host, in turns (which goes first alternates), each
// print timed on its own: a slip and a text document meet the same threads,
// cores and emulator, so their ratio does not swing with where a run's
// threads happened to land.
void BM_PrintSideBySide(benchmark::State& state) {
  Fixture& f = Shared();
  BenchHost host;
  std::string error;
  int32_t templateId = -1;
  const auto seed = [&] { return (templateId = StoreTemplate(f.templateText)) >= 0; };
  if (f.lines == 0 || !host.Start("template", kConfiguration, seed, &error)) {
    state.SkipWithError(f.lines == 0 ? "no template" : error.c_str());
    host.Stop();
    return;
  }
  f.sale->data().TemplateId = templateId;
  f.text->data().TemplateId = -1;
  using Clock = std::chrono::steady_clock;
  Clock::duration slip{}, text{};
  auto print = [&](HostDocument& doc, Clock::duration& spent) {
    std::string failure;
    const auto begun = Clock::now();
    const bool printed = host.Print(doc.data(), &failure);
    spent += Clock::now() - begun;
    if (!printed) state.SkipWithError(("the document failed: " + failure).c_str());
    return printed;
  };
  bool slipFirst = false;
  for (auto _ : state) {
    slipFirst = !slipFirst;
    if (!print(slipFirst ? *f.sale : *f.text, slipFirst ? slip : text)) break;
    if (!print(slipFirst ? *f.text : *f.sale, slipFirst ? text : slip)) break;
  }
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const auto ms = [&](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / iterations; };
  state.counters["slip_ms"] = ms(slip);
  state.counters["text_ms"] = ms(text);
  state.counters["slip_per_text"] = text.count() > 0 ? static_cast<double>(slip.count()) / text.count() : 0.0;
  state.counters["lines"] = static_cast<double>(f.lines);
  host.Stop();
}

void BM_RenderOnly(benchmark::State& state) {
  Fixture& f = Shared();
  if (f.lines == 0) {
    state.SkipWithError("no template");
    return;
  }
  for (auto _ : state) {
    Lines counted(false);
    qel::RenderTemplateDocument(f.layout, f.sale->data(), *f.sources, counted);
    benchmark::DoNotOptimize(counted.count());
  }
  state.counters["lines"] = static_cast<double>(f.lines);
}

double Least(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// The working copy in print order that rendering walks (documents/), alone.
void BM_PrintOrderOnly(benchmark::State& state) {
  Fixture& f = Shared();
  if (f.lines == 0) {
    state.SkipWithError("no template");
    return;
  }
  for (auto _ : state) {
    qel::CDocPrintHelper copy;
    copy.Assign(f.sale->data());
    benchmark::DoNotOptimize(copy.Count());
  }
}

BENCHMARK(BM_PrintSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Least);
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMicrosecond)->UseRealTime()->ComputeStatistics("min", Least);
BENCHMARK(BM_PrintOrderOnly)->Unit(benchmark::kMicrosecond)->UseRealTime()->ComputeStatistics("min", Least);

// The reporter of the ratios, which also keeps the least of the repetitions.
class MinAndMedianReporter : public qel::bench::RatioReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate || run.aggregate_name != "min") continue;
      mins_[run.run_name.function_name] = run.GetAdjustedRealTime();
      for (const auto& [counter, value] : run.counters)
        minCounters_[run.run_name.function_name + "#" + counter] = value.value;
    }
    RatioReporter::ReportRuns(runs);
  }
  double Min(const std::string& name) const {
    const auto found = mins_.find(name);
    return found == mins_.end() ? Time(name) : found->second;
  }
  // The least of a counter over the repetitions.
  double MinCounter(const std::string& name, const std::string& counter) const {
    const auto found = minCounters_.find(name + "#" + counter);
    return found == minCounters_.end() ? Counter(name, counter) : found->second;
  }

 private:
  std::map<std::string, double> mins_, minCounters_;
};

}  // namespace

int main(int argc, char** argv) {
  qel::bench::PinTo(qel::bench::Seat::kCaller);
  MinAndMedianReporter reporter;
  qel::bench::RunInterleaved(argc, argv, 7, reporter);
  const size_t lines = Shared().lines;
  const double ratio = reporter.Counter("BM_PrintSideBySide", "slip_per_text");
  const double slipMs = reporter.Counter("BM_PrintSideBySide", "slip_ms");
  const double textMs = reporter.Counter("BM_PrintSideBySide", "text_ms");
  const double render = reporter.Time("BM_RenderOnly"), order = reporter.Time("BM_PrintOrderOnly");
  // The medians in the "<figure>: <ratio> (target ...)" form scripts/bench
  // collects; the lowest repetition and the split of rendering beside them.
  if (ratio > 0)
    std::printf("slip by template / text document of the same %zu lines, through QELPerform: %.3f (target <= 1.1)\n",
                lines, ratio);
  if (ratio > 0)
    std::printf("  %.2f ms against %.2f ms; lowest repetition %.3f\n", slipMs, textMs,
                reporter.MinCounter("BM_PrintSideBySide", "slip_per_text"));
  if (render > 0 && lines > 0) {
    const double perLine = render / static_cast<double>(lines);
    const double orderPerLine = order / static_cast<double>(lines);
    std::printf("rendering alone, us per printed line: %.3f (target <= 1)\n", perLine);
    std::printf("  of which the working copy in print order %.3f us, the patterns %.3f us; fastest repetition %.3f us\n",
                orderPerLine, perLine - orderPerLine, reporter.Min("BM_RenderOnly") / static_cast<double>(lines));
  }
  benchmark::Shutdown();
  return 0;
}
