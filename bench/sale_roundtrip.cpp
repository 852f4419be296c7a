// A large sale receipt printed through QELPerform (module loaded by name, the
// host's libraries, driver work on a host thread, the emulator behind COM)
// against the same driver calls made directly on the emulator from one
// thread. Prints the ratio; the target is at most 2.0.
//
// The module refuses a sale with more than 1000 sale and discount items, so
// "a discount on every line" is 500 lines with 500 discounts; a second pair
// runs 1000 lines without discounts.
#include <benchmark/benchmark.h>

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

#include "ratio_reporter.h"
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

// The emulator's class object, linked directly for the baseline.
extern "C" HRESULT QEL_CALL DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);

// The module's driver trace goes nowhere, as on a workstation without a debugger.
extern "C" QEL_EXPORT void qel_debug_output_sink(const char*) {}

namespace {

// Start turns this GUID into the numeric operation id of the seeded database, and Print sends that
// id rather than the GUID.
constexpr GUID kPrintDocument = {0x8961C2F8, 0x5251, 0x4F06, {0x94, 0x65, 0x55, 0x6D, 0xFE, 0x27, 0x7A, 0x0D}};
// Two devices keep the pair's document counters apart. kDirectDevice is selected by DirectDriver,
// while kModuleDevice is just read back from the emulator: nothing here passes it to the module,
// so it has to match the device the module really prints on.
constexpr int kModuleDevice = 1, kDirectDevice = 2;
// DirectDriver::Sale carries the caption "10.00%" as fixed text, which fits 1.0 / 10.0 * 100.
// Changing either constant means changing that caption too.
constexpr double kPrice = 10.0, kDiscount = 1.0;

std::string ProgramDirectory() {
  // Its value is never used. Its address lies inside this binary, which ties the result to where
  // the program is installed and not to the working directory.
  static int anchor;
  return qel::platform::ModuleDirectoryOf(&anchor);
}

// ---------------------------------------------------------------- host

// The least host that prints a document: its data in memory, its thread,
// its configuration with one cash payment mean.
class BenchHost {
 public:
  // Builds the host from the bottom up: files, database, printers, host thread, module, component.
  // A false return can leave any prefix of that in place, so the caller still has to call Stop,
  // which copes with the missing pieces.
  bool Start(std::string* error) {
    namespace fs = std::filesystem;
    // The module's callbacks are static functions without a context argument, so Perform finds the
    // host through this pointer. Only one BenchHost can therefore be in use at a time.
    current_ = this;
    dir_ = fs::temp_directory_path() / ("qel-bench-sale-" + std::to_string(qel::platform::CurrentThreadId()));
    // Clears what an earlier run may have left under the same thread id.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "inf");
    std::error_code ec;
    fs::copy_file(fs::path(ProgramDirectory()) / "inf" / qel::kMessageFileName, dir_ / "inf" / qel::kMessageFileName,
                  ec);
    QelXSetInfDir((dir_ / "inf").string().c_str());
    if (!QelDbOpen(":memory:") || !QelDbSeedDemoShop()) return Fail(error, QelDbLastError());
    if (FprnEmuSetStateDirectory("") != 0) return Fail(error, "emulator state");
    FprnEmuReset();
    // Started before the module is loaded, because driver work dispatched from any other thread is
    // queued and needs this thread to run it.
    thread_ = std::thread([this] { Loop(); });

    library_ = qel::platform::LoadLibraryFile(ProgramDirectory() + QEL_BENCH_MODULE_FILE, error);
    if (!library_) return false;
    init_ = reinterpret_cast<QEL_INIT_FN>(qel::platform::LibrarySymbol(library_, "QELInit"));
    perform_ = reinterpret_cast<QEL_PERFORM_FN>(qel::platform::LibrarySymbol(library_, "QELPerform"));
    if (!init_ || !perform_) return Fail(error, "module exports");

    HostContext context{};
    context.ComponentGUID = qel::kComponentGuid;
    context.KindGUID = qel::kKindGuid;
    context.HostService = &Service;
    context.HostPerform = &Perform;
    context.ThirdCallback = reinterpret_cast<void*>(&Third);
    context.HostWindow = 0x10010;
    context.HostValue1 = 7;
    context.LanguageID = 0x0409;
    // Mode 1 creates the component and mode 5 activates it; Stop sends 6 and 2 in the opposite
    // order. Init leaves the reply's text in text_, which is why it can be appended here.
    if (!Init(1, &context, sizeof context)) return Fail(error, "component not created: " + text_);
    if (!Init(5, nullptr, 0)) return Fail(error, "component not activated: " + text_);
    int32_t id = -1;
    if (!QelDbFindOperationId(&kPrintDocument, &id)) return Fail(error, "print operation unknown");
    printOperation_ = id;
    return true;
  }

  // Also works after a Start that failed halfway: a null init_, a null library_ and a thread that
  // never started are each skipped. The component is shut down while the host thread still runs,
  // so driver work dispatched by those two calls can be served.
  void Stop() {
    if (init_) Init(6, nullptr, 0);
    if (init_) Init(2, nullptr, 0);
    if (library_) qel::platform::FreeLibraryFile(library_);
    library_ = nullptr;
    {
      // Setting the flag under the mutex keeps the wake-up from being lost: otherwise it could
      // fall between Loop's check of the condition and its going to sleep.
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    QelDbClose();
    QelXSetInfDir(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    // Cleared after the join, since tasks still running on the host thread may reach Perform,
    // which refuses work once this is null.
    current_ = nullptr;
  }

  // The print-document operation called on the host thread itself, as a
  // host calls it from its own window thread: every driver command then runs
  // at once, without a hand-off.
  bool PrintOnHostThread(__QEL_DOCUMENT_PRINT_DATA& document, std::string* text) {
    // The task uses these locals, the document and the text by reference, so this method must not
    // return before the task is done. Calling it on the host thread would hang, as that thread
    // would wait for a task only it can run.
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false, ok = false;
    Post([&] {
      ok = Print(document, text);
      // ok is written before done is set, and the notification is sent with the lock held, so the
      // waiter cannot return and destroy doneWake while it is still being notified.
      std::lock_guard<std::mutex> lock(doneMutex);
      done = true;
      doneWake.notify_all();
    });
    std::unique_lock<std::mutex> lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
    return ok;
  }

  // The print-document operation; true when the host's block reports success.
  bool Print(__QEL_DOCUMENT_PRINT_DATA& document, std::string* text) {
    PerformRequest request{};
    request.Size = sizeof request;
    request.Version = 1;
    request.ObjectID = 1;
    request.UserID = 1;
    request.OperationID = printOperation_;
    request.PhaseFlags = qel::kPhase2;
    request.Error.ObjectID = -1;
    perform_(&request, &document, sizeof document);
    // The verdict is read from the request block, not from a return value. On success the caller's
    // text is left as it was.
    if (request.Error.Result != 1 && text) *text = request.Error.Text;
    return request.Error.Result == 1;
  }

 private:
  static bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
  }
  // Sends one lifecycle request and waits for its reply in the same block. text_ is overwritten on
  // success as well as on failure, so it describes the latest call only.
  bool Init(int32_t mode, void* data, uint32_t size) {
    InitRequest request{};
    request.Size = sizeof request;
    request.Version = 1;
    request.ObjectID = 1;
    request.Mode = mode;
    request.Error.ObjectID = -1;
    init_(&request, data, size);
    text_ = request.Error.Text;
    return request.Error.Result == 1;
  }

  // Answers the module's questions in place: the mode decides which record `data` points to, and
  // the answer is written back into that record.
  static bool QEL_CALL Service(InitRequest* request, void* data, uint32_t size) {
    // TENDERID0=1 has to agree with the TenderID of the cash item in SaleDocument, or the payment
    // would not belong to this payment mean.
    static const std::string config = "[PAYMENTMEAN0]\r\nNAME=CASH\r\nQELTENDERSCOUNT=1\r\nTENDERID0=1\r\n";
    request->Error.Result = 1;
    request->Error.ErrorCode = 0;
    switch (request->Mode) {
      case qel::kServiceOperationId: {
        if (size < sizeof(QEL_GUID_LOOKUP)) return false;
        auto* lookup = static_cast<QEL_GUID_LOOKUP*>(data);
        int32_t id = -1;
        lookup->Id = QelDbFindOperationId(&lookup->Guid, &id) ? id : -1;
        return true;
      }
      case qel::kServiceComponentKey:
        static_cast<QEL_GUID_LOOKUP*>(data)->Id = 1;
        return true;
      case qel::kServiceConfigSize:
        *static_cast<int32_t*>(data) = static_cast<int32_t>(config.size());
        return true;
      case qel::kServiceConfigRead:
        // The size reported by kServiceConfigSize is the bare text length, and the same number of
        // bytes is copied here, without a terminator.
        if (size < config.size()) return false;
        std::memcpy(data, config.data(), config.size());
        return true;
      case qel::kServiceMessageBox:
        // Answered at once, so no dialog can hold up a timed run.
        static_cast<QEL_MESSAGE_BOX*>(data)->Answer = 1;
        return true;
      case qel::kServiceDialogBox:
      case qel::kServiceDialogBoxParams:
        static_cast<QEL_DIALOG_BOX*>(data)->Answer = 4;
        return true;
      case qel::kServiceLanguage:
        static_cast<QEL_LANGUAGE_QUERY*>(data)->Language = 0x0409;
        return true;
      case qel::kServicePorts: {
        auto* ports = static_cast<QEL_PORT_LIST*>(data);
        for (auto& port : ports->Ports) port = QEL_PORT_ENTRY{-1, {}};
        return true;
      }
      case qel::kServiceConfigWrite:
      case qel::kServiceLog:
      case qel::kServiceBeforeActivate:
        return true;
      default:
        return false;
    }
  }

  // Driver work runs on the host thread: at once when asked there, queued otherwise.
  static bool QEL_CALL Perform(PerformRequest* request, void* data, uint32_t size) {
    if (size < sizeof(QEL_DRIVER_DISPATCH) || !current_) return false;
    // Copied by value because the queued task may run after this function has returned and the
    // caller's block is gone. On the queued path, true means accepted, not carried out.
    const QEL_DRIVER_DISPATCH dispatch = *static_cast<QEL_DRIVER_DISPATCH*>(data);
    request->Error.Result = 1;
    request->Error.ErrorCode = 0;
    // Queuing here would deadlock under PrintOnHostThread: the host thread is busy inside the
    // print operation and could not fetch a command that the operation is waiting for.
    if (std::this_thread::get_id() == current_->hostThread_) {
      dispatch.Entry(dispatch.Component);
      return true;
    }
    current_->Post([dispatch] { dispatch.Entry(dispatch.Component); });
    return true;
  }
  void Post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(std::move(task));
    }
    // Waking one waiter is enough, since Loop is the only place that waits on wake_.
    wake_.notify_one();
  }
  static bool QEL_CALL Third(InitRequest*, void*, uint32_t) { return false; }

  void Loop() {
    hostThread_ = std::this_thread::get_id();
    // COM is set up per thread, and the driver calls dispatched to the host run on this one.
    const bool com = qel::platform::ComInitializeThread();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // A host thread that serves driver work looks for the next request a
      // little before it sleeps.
      for (auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
           queue_.empty() && !stop_ && std::chrono::steady_clock::now() < until;) {
        // The mutex is released during the yield so that Post can add a task while this thread is
        // polling.
        lock.unlock();
        std::this_thread::yield();
        lock.lock();
      }
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      // The queue is emptied before the thread ends: with stop_ set and two tasks waiting, both
      // are run and the following pass leaves the loop.
      if (queue_.empty()) break;
      std::function<void()> task = std::move(queue_.front());
      queue_.pop_front();
      // The task runs unlocked, having been moved out of the queue first. Other threads can post
      // meanwhile, and so can the task itself.
      lock.unlock();
      task();
      lock.lock();
    }
    lock.unlock();
    if (com) qel::platform::ComUninitializeThread();
  }

  static inline BenchHost* current_ = nullptr;
  std::filesystem::path dir_;
  void* library_ = nullptr;
  QEL_INIT_FN init_ = nullptr;
  QEL_PERFORM_FN perform_ = nullptr;
  int32_t printOperation_ = -1;
  std::string text_;
  std::thread thread_;
  std::thread::id hostThread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  // Never set back to false, so a BenchHost serves one Start and Stop.
  bool stop_ = false;
};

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
  // Start and Stop lie outside the timed loop. The library may call this function several times
  // while it settles the iteration count, and each call gets a new host and fresh printers.
  BenchHost host;
  std::string error;
  if (!host.Start(&error)) {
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
      // SkipWithError does not leave the loop by itself.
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

// main looks results up by these capture names, with "_host_thread" as the suffix of the second
// variant. Real time is used because much of the work happens on threads other than the
// benchmark's own.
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

}  // namespace

int main(int argc, char** argv) {
  qel::bench::RatioReporter reporter;
  qel::bench::RunInterleaved(argc, argv, 5, reporter);
  for (const char* sale : {"500_discounted", "1000_plain"}) {
    const double direct = reporter.Time(std::string("BM_SaleDirectOnEmulator/") + sale);
    // Both ways of calling the module are divided by the same direct time, which makes up to four
    // printed ratios.
    for (const char* where : {"", "_host_thread"}) {
      const double module = reporter.Time(std::string("BM_SaleThroughModule/") + sale + where);
      // Time gives 0 for a benchmark that was filtered out or failed, and its ratio is then left
      // out. For example, 30 ms against 20 ms prints 1.50.
      if (module > 0 && direct > 0)
        std::printf("sale %s%s through QELPerform / driver calls made directly: %.2f (target <= 2.0)\n", sale,
                    where, module / direct);
    }
  }
  benchmark::Shutdown();
  return 0;
}
