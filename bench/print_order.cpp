// Print order of a large receipt: the working copy's order against the literal
// selection loop it must equal, and against stably sorting the same items by
// their base key (the cheapest order one could compute) as the baseline.
// Prints the ratio for 10 000 items; the target is at most 3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "ratio_reporter.h"

#include "documents/doc_print_helper.h"
#include "documents/document_fixture.h"

namespace {

using qel::DocumentItem;

// Items as a host hands them over: a client first, then goods lines in
// entry order, most with one or two own discounts right after them, a few
// flagged goods, receipt-wide and client discounts, the tenders at the end.
class LargeReceipt {
 public:
  explicit LargeReceipt(size_t count) {
    std::mt19937 rng(20240501);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; };
    std::vector<DocumentItem*>& items = document_.Pointers();
    int32_t id = 1;
    const int32_t client = id;
    document_.Add(qel::kItemClient, id++);
    int32_t lastSale = 0;
    while (items.size() < count - 8) {
      DocumentItem& sale = document_.Add(qel::kItemSale, id);
      sale.Sale.Quantity = 2.0;
      sale.Sale.Subtotal = 100.0;
      if (chance(5)) {
        sale.Sale.OrderFlag1 = 1;
        sale.OrderKey = static_cast<uint32_t>(id % 7);
      }
      const int32_t saleId = id++;
      if (chance(60)) document_.Add(qel::kItemDiscount, id++, {saleId}).Discount.DiscountAmount = -1.0;
      if (chance(15)) document_.Add(qel::kItemDiscount, id++, {saleId}).Discount.DiscountAmount = 0.5;
      if (lastSale && chance(3)) document_.Add(qel::kItemDiscount, id++, {lastSale, saleId});
      if (chance(2)) document_.Add(qel::kItemDiscount, id++, {client});
      if (chance(1)) document_.Add(qel::kItemDiscount, id++);
      lastSale = saleId;
    }
    items.resize(count - 8);  // drop the overshoot of the last goods line
    while (items.size() < count) document_.Add(qel::kItemTender, id++).Tender.Amount = 100.0;
  }

  DocumentItem* const* Items() { return document_.Pointers().data(); }
  uint32_t Count() { return static_cast<uint32_t>(document_.Pointers().size()); }

 private:
  qel::test::HostDocument document_;
};

LargeReceipt& Receipt(size_t count) {
  static std::map<size_t, std::unique_ptr<LargeReceipt>> receipts;
  std::unique_ptr<LargeReceipt>& receipt = receipts[count];
  if (!receipt) receipt = std::make_unique<LargeReceipt>(count);
  return *receipt;
}

void BM_PrintOrder(benchmark::State& state) {
  LargeReceipt& r = Receipt(static_cast<size_t>(state.range(0)));
  if (qel::PrintOrder(r.Items(), r.Count()) != qel::PrintOrderLiteral(r.Items(), r.Count())) {
    state.SkipWithError("order differs from the literal selection loop");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(qel::PrintOrder(r.Items(), r.Count()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * r.Count());
}
BENCHMARK(BM_PrintOrder)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PrintOrderLiteral(benchmark::State& state) {
  LargeReceipt& r = Receipt(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(qel::PrintOrderLiteral(r.Items(), r.Count()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * r.Count());
}
BENCHMARK(BM_PrintOrderLiteral)->Arg(2000)->Unit(benchmark::kMillisecond);

// Baseline: the same items stably sorted by base key.
void BM_SortByBaseKey(benchmark::State& state) {
  LargeReceipt& r = Receipt(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<DocumentItem*> items(r.Items(), r.Items() + r.Count());
    std::stable_sort(items.begin(), items.end(), [](const DocumentItem* a, const DocumentItem* b) {
      return qel::PrintOrderBaseKey(*a) > qel::PrintOrderBaseKey(*b);
    });
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * r.Count());
}
BENCHMARK(BM_SortByBaseKey)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qel::bench::RatioReporter reporter;
  qel::bench::RunInterleaved(argc, argv, 9, reporter);
  const double order = reporter.Time("BM_PrintOrder/10000");
  const double sort = reporter.Time("BM_SortByBaseKey/10000");
  if (order > 0 && sort > 0)
    std::printf("print order of 10000 items / stable sort of the same keys: %.2f (target <= 3)\n", order / sort);
  benchmark::Shutdown();
  return 0;
}
