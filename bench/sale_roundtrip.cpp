// A large sale receipt printed through QELPerform (module loaded by name, the
// host's libraries, driver work on a host thread, the emulator behind COM)
// against the same driver calls made directly on the emulator from one
// thread. Prints, each with its target:
//   - a sale called on the host thread / the direct calls (<= 1.5), and the
//     same called on an operation thread with a host thread that spins (<= 2.5);
//   - the module's own time per line (through the module less directly) at
//     1000 lines / at 10 lines (<= 1.2: the module's work grows with the receipt);
//   - process CPU time / wall time while the printer answers every command
//     after 20 ms (<= 0.02: nobody spins for a slow printer).
//
// The module refuses a sale with more than 1000 sale and discount items, so
// "a discount on every line" is 500 lines with 500 discounts; a second pair
// runs 1000 lines without discounts.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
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
#include "fprnemu/control.h"
#include "qel/document_records.h"
#include "qel/fprn.h"
#include "qel/guid.h"
#include "qel/host_records.h"
#include "qel/platform/com.h"
#include "qel/platform/sync.h"
#include "qel/platform/system.h"
#include "qel/platform/text.h"
#include "qeldblib/host_api.h"
#include "qelxlib/host_api.h"
#include "ratio_reporter.h"

// The emulator's class object, linked directly for the baseline.
extern "C" HRESULT QEL_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);

// The module's driver trace goes nowhere, as on a workstation without a
// debugger: nobody listens, so the module need not build it.
extern "C" QEL_EXPORT void qel_debug_output_sink(const char*) {}
extern "C" QEL_EXPORT int qel_debug_output_listened() { return 0; }

namespace {

using qel::bench::BenchHost;

// Two devices keep the pair's document counters apart. kDirectDevice is selected by DirectDriver,
// while kModuleDevice is just read back from the emulator: nothing here passes it to the module,
// so it has to match the device the module really prints on.
constexpr int kModuleDevice = 1, kDirectDevice = 2;
// DirectDriver::Sale carries the caption "10.00%" as fixed text, which fits 1.0 / 10.0 * 100.
// Changing either constant means changing that caption too.
constexpr double kPrice = 10.0, kDiscount = 1.0;

// The host (bench_host.h) keeps one cash payment mean.
const char* const kCashConfiguration = "[PAYMENTMEAN0]\r\nNAME=CASH\r\nQELTENDERSCOUNT=1\r\nTENDERID0=1\r\n";

// ------------------------------------------------------------- document

// `lines` goods lines of one unit at kPrice, each with its own discount when
// asked, paid exactly in cash.
class SaleDocument {
 public:
  // The document refers to its parts by raw pointers, so both vectors get their final size before
  // an address is taken. Growing them later would leave Links and Items.Data pointing at freed
  // memory.
  SaleDocument(int lines, bool discounts) {
    std::memset(&data_, 0, sizeof data_);
    data_.Document.DocType = 1;
    data_.TemplateId = -1;
    // 500 discounted lines give 500 * 2 + 1 = 1001 items, and 1000 plain lines give 1000 + 1 =
    // 1001 as well, the extra one being the tender.
    const size_t count = static_cast<size_t>(lines) * (discounts ? 2 : 1) + 1;
    items_.resize(count);
    links_.resize(static_cast<size_t>(lines));
    int32_t id = 1;
    size_t at = 0;
    const std::string unit = qel::platform::Utf8ToCp1251("шт");
    for (int line = 0; line < lines; ++line) {
      __QEL_DOCUMENT_ITEM& sale = items_[at++];
      sale.ItemID = id++;
      sale.ItemType = 2;
      sale.Sale.Quantity = 1.0;
      sale.Sale.Price = kPrice;
      sale.Sale.Subtotal = kPrice;
      sale.Sale.Total = discounts ? kPrice - kDiscount : kPrice;
      std::snprintf(sale.Sale.Name, sizeof sale.Sale.Name, "Goods %04d", line + 1);
      // The extra byte is the terminator: the unit is two bytes in Windows-1251, so three are
      // copied.
      std::memcpy(sale.Sale.Unit, unit.c_str(), unit.size() + 1);
      if (!discounts) continue;
      // Ids alternate when there are discounts: the first sale is 1 and its discount 2, the next
      // pair 3 and 4. Each discount links back to the id just before its own.
      links_[static_cast<size_t>(line)] = sale.ItemID;
      __QEL_DOCUMENT_ITEM& discount = items_[at++];
      discount.ItemID = id++;
      discount.ItemType = 5;
      discount.LinkCount = 1;
      discount.Links = &links_[static_cast<size_t>(line)];
      // The amount is negative in the document, -1.0 on a line of 10.0, while the percentage is
      // positive: 1.0 / 10.0 * 100 = 10.
      discount.Discount.DiscountAmount = -kDiscount;
      discount.Discount.DiscountPercent = kDiscount / kPrice * 100.0;
    }
    __QEL_DOCUMENT_ITEM& cash = items_[at++];
    cash.ItemID = id++;
    cash.ItemType = 3;
    cash.Tender.TenderID = 1;
    cash.Tender.Amount = Total(lines, discounts);
    for (auto& item : items_) pointers_.push_back(&item);
    data_.Items.Count = static_cast<uint32_t>(pointers_.size());
    data_.Items.Data = pointers_.data();
  }
  // Shared with DirectDriver::Sale so both sides pay the same sum: 500 * 9.0 = 4500 with
  // discounts, 1000 * 10.0 = 10000 without.
  static double Total(int lines, bool discounts) { return lines * (discounts ? kPrice - kDiscount : kPrice); }
  __QEL_DOCUMENT_PRINT_DATA& data() { return data_; }

 private:
  // Holds pointers into the vectors below, so a copied SaleDocument would still refer to the
  // original's items.
  __QEL_DOCUMENT_PRINT_DATA data_;
  std::vector<__QEL_DOCUMENT_ITEM> items_;
  std::vector<int32_t> links_;
  std::vector<__QEL_DOCUMENT_ITEM*> pointers_;
};

// ------------------------------------------------------------ benchmarks

// onHostThread false: QELPerform on an operation thread of its own, so every
// driver command is a round trip to the host thread (as qelhost runs it).
void BM_SaleThroughModule(benchmark::State& state, int lines, bool discounts, bool onHostThread) {
  BenchHost host;
  std::string error;
  if (!host.Start("sale", kCashConfiguration, nullptr, &error)) {
    state.SkipWithError(error.c_str());
    host.Stop();
    return;
  }
  SaleDocument sale(lines, discounts);
  const int before = FprnEmuGetDocNumber(kModuleDevice);
  int64_t receipts = 0;
  for (auto _ : state) {
    std::string text;
    if (!(onHostThread ? host.PrintOnHostThread(sale.data(), &text) : host.Print(sale.data(), &text))) {
      state.SkipWithError(("the sale failed: " + text).c_str());
      break;
    }
    ++receipts;
  }
  // One document per receipt, and the shift's opening document once.
  if (FprnEmuGetDocNumber(kModuleDevice) - before < receipts) state.SkipWithError("receipts missing on the printer");
  host.Stop();
}

// The driver calls of the same receipt, made by hand: each property write,
// each method and the result read the module makes for its commands.
class DirectDriver {
 public:
  bool Create() {
    IClassFactory* factory = nullptr;
    // The class object comes from the linked function, so the baseline needs no COM registration
    // and no module lookup.
    if (FAILED(DllGetClassObject(CLSID_FprnM45, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return false;
    const HRESULT hr = factory->CreateInstance(nullptr, IID_IFprnM45, reinterpret_cast<void**>(&d_));
    factory->Release();
    if (FAILED(hr) || !d_) return false;
    d_->put_Slot14(1);
    // The device is chosen before it is enabled, so that enabling reaches printer 2. One result
    // read then covers the setup.
    d_->put_DeviceNumber(kDirectDevice);
    d_->put_DeviceEnabled(1);
    return Ok();
  }
  ~DirectDriver() {
    if (d_) d_->Release();
  }

  // Stops at the first command whose result code is not zero. The values returned through r are
  // not examined; Ok asks the driver instead, and those reads are part of the measured work.
  bool Sale(int lines, bool discounts) {
    LONG r = 0, number = 0, point = 0;
    d_->put_RegisterNumber(19);
    d_->put_Slot289(0);
    d_->put_Slot65(0);
    d_->put_Slot407(0);
    d_->GetRegister(&r);
    d_->get_DocNumber(&number);
    if (!Ok()) return false;
    d_->GetStatus(&r);
    d_->get_PointPosition(&point);
    if (!Ok()) return false;
    // Amounts follow the printer's decimal point position: a price of 10.0 is sent as 10 at
    // position 2, as 1000 at position 0 and as 100000 at position 1.
    const double scale = point == 1 ? 10000.0 : point == 0 ? 100.0 : 1.0;
    qel::platform::Bstr password("30");
    d_->put_Password(password.Get());
    d_->put_Mode(1);
    d_->SetMode(&r);
    if (!Ok()) return false;
    const std::string percent = qel::platform::Utf8ToCp1251("Скидка: 10.00%");
    for (int line = 0; line < lines; ++line) {
      char name[64];
      // Same names as in SaleDocument, so both receipts print the same goods.
      std::snprintf(name, sizeof name, "Goods %04d", line + 1);
      qel::platform::Bstr text(name);
      d_->put_Price(kPrice * scale);
      d_->put_Quantity(1.0);
      d_->put_Department(1);
      d_->put_Slot374(1);
      d_->put_Slot377(0);
      d_->put_Name(text.Get());
      d_->Registration(&r);
      if (!Ok()) return false;
      if (!discounts) continue;
      qel::platform::Bstr caption(percent);
      d_->put_Slot374(1);
      d_->put_Caption(caption.Get());
      d_->PrintString(&r);
      if (!Ok()) return false;
      d_->put_Summ(kDiscount * scale);
      d_->put_Slot155(1);
      d_->put_Slot178(0);
      d_->SummDiscount(&r);
      if (!Ok()) return false;
    }
    d_->put_Summ(SaleDocument::Total(lines, discounts) * scale);
    d_->put_Slot65(0);
    d_->Payment(&r);
    if (!Ok()) return false;
    d_->CloseCheck(&r);
    return Ok();
  }

 private:
  bool Ok() {
    // Starts as a failure, so a read that delivers nothing is not taken for success.
    LONG code = -1;
    d_->get_ResultCode(&code);
    return code == 0;
  }
  IFprnM45* d_ = nullptr;
};

void BM_SaleDirectOnEmulator(benchmark::State& state, int lines, bool discounts) {
  if (FprnEmuSetStateDirectory("") != 0) {
    state.SkipWithError("emulator state");
    return;
  }
  FprnEmuReset();
  const bool com = qel::platform::ComInitializeThread();
  {
    // The inner scope releases the driver object before COM is shut down on this thread.
    DirectDriver driver;
    if (!driver.Create()) {
      state.SkipWithError("the emulator's driver object");
    } else {
      for (auto _ : state) {
        if (!driver.Sale(lines, discounts)) {
          state.SkipWithError("the direct sale failed");
          break;
        }
      }
    }
  }
  if (com) qel::platform::ComUninitializeThread();
}

// A slow printer: every call answers after kSlowAnswerMs. What the process
// spends in CPU meanwhile is the module's waiting (and the host's); the
// emulator sleeps.
constexpr int kSlowAnswerMs = 20;
void BM_SaleOnSlowPrinter(benchmark::State& state) {
  BenchHost host;
  std::string error;
  if (!host.Start("sale", kCashConfiguration, nullptr, &error)) {
    state.SkipWithError(error.c_str());
    host.Stop();
    return;
  }
  SaleDocument sale(3, true);
  FprnEmuSetAnswerDelay(kSlowAnswerMs);
  double cpu = 0.0, wall = 0.0;
  for (auto _ : state) {
    const std::clock_t cpuBefore = std::clock();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::string text;
    if (!host.Print(sale.data(), &text)) {
      state.SkipWithError(("the sale failed: " + text).c_str());
      break;
    }
    cpu += static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  }
  FprnEmuSetAnswerDelay(0);
  if (wall > 0) state.counters["cpu_per_wall"] = cpu / wall;
  host.Stop();
}

BENCHMARK_CAPTURE(BM_SaleThroughModule, 500_discounted, 500, true, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaleThroughModule, 500_discounted_host_thread, 500, true, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SaleDirectOnEmulator, 500_discounted, 500, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaleThroughModule, 1000_plain, 1000, false, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaleThroughModule, 1000_plain_host_thread, 1000, false, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SaleDirectOnEmulator, 1000_plain, 1000, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SaleThroughModule, 10_plain_host_thread, 10, false, true)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SaleDirectOnEmulator, 10_plain, 10, false)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaleOnSlowPrinter)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qel::bench::PinTo(qel::bench::Seat::kCaller);
  qel::bench::RatioReporter reporter;
  qel::bench::RunInterleaved(argc, argv, 5, reporter);
  for (const char* sale : {"500_discounted", "1000_plain"}) {
    const double direct = reporter.Time(std::string("BM_SaleDirectOnEmulator/") + sale);
    for (const char* where : {"_host_thread", ""}) {
      const double module = reporter.Time(std::string("BM_SaleThroughModule/") + sale + where);
      if (module > 0 && direct > 0)
        std::printf("sale %s%s through QELPerform / driver calls made directly: %.2f (target <= %s)\n", sale,
                    *where ? " on the host thread" : " on an operation thread", module / direct,
                    *where ? "1.5" : "2.5");
    }
  }
  // Times are in each benchmark's unit: milliseconds at 1000 lines, microseconds at 10.
  const double own1000 = reporter.Time("BM_SaleThroughModule/1000_plain_host_thread") * 1000.0 -
                         reporter.Time("BM_SaleDirectOnEmulator/1000_plain") * 1000.0;
  const double own10 =
      reporter.Time("BM_SaleThroughModule/10_plain_host_thread") - reporter.Time("BM_SaleDirectOnEmulator/10_plain");
  if (own1000 > 0 && own10 > 0)
    std::printf("module's own time per line at 1000 lines / at 10 lines: %.2f (target <= 1.2)\n",
                (own1000 / 1000.0) / (own10 / 10.0));
  if (const double cpu = reporter.Counter("BM_SaleOnSlowPrinter", "cpu_per_wall"); cpu > 0)
    std::printf("CPU time / wall time with a printer answering after %d ms: %.4f (target <= 0.02)\n", kSlowAnswerMs,
                cpu);
  benchmark::Shutdown();
  return 0;
}
