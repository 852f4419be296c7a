// One driver command round trip (operation thread -> HostPerform -> host
// thread -> driver -> done event) through a host whose thread spins for
// work, against what it cannot do without: the same command called inline
// (the host runs the dispatch on the calling thread) plus a bare hand-off
// between two spinning threads. Prints the ratio; the target is at most 1.3.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "driver/fake_host.h"
#include "qel/platform/sync.h"
#include "pinning.h"
#include "ratio_reporter.h"

// Nobody reads the debugger output here, as on a workstation without a debugger.
extern "C" QEL_EXPORT int qel_debug_output_listened() { return 0; }

namespace {

using namespace qel;

// A host that runs dispatch records on its own thread, which spins for them
// (one record at a time: an operation waits for its command).
class SpinningHost {
 public:
  SpinningHost() {
    current_ = this;
    thread_ = std::thread([this] {
      bench::PinTo(bench::Seat::kPartner);
      for (;;) {
        // It looks without writing while it spins, as a good host does: a
        // write on every look would take the line from the sender each time.
        void* component = nullptr;
        while ((component = mailbox_.load(std::memory_order_acquire)) == nullptr) {
          if (stop_.load(std::memory_order_relaxed)) return;
          platform::CpuRelax();
        }
        mailbox_.store(nullptr, std::memory_order_relaxed);
        entry_(component);
      }
    });
  }
  ~SpinningHost() {
    stop_.store(true);
    thread_.join();
    current_ = nullptr;
  }
  static bool QEL_CALL Perform(PerformRequest* request, void* data, uint32_t size) {
    if (size != sizeof(QEL_DRIVER_DISPATCH)) return false;
    QEL_DRIVER_DISPATCH record;
    std::memcpy(&record, data, sizeof record);
    request->Error.Result = 1;
    current_->entry_ = record.Entry;
    current_->mailbox_.store(record.Component, std::memory_order_release);
    return true;
  }
  // The least a host does: the dispatch at once, on the calling thread.
  static bool QEL_CALL PerformInline(PerformRequest* request, void* data, uint32_t size) {
    if (size != sizeof(QEL_DRIVER_DISPATCH)) return false;
    QEL_DRIVER_DISPATCH record;
    std::memcpy(&record, data, sizeof record);
    request->Error.Result = 1;
    record.Entry(record.Component);
    return true;
  }

 private:
  static inline SpinningHost* current_ = nullptr;
  void(QEL_CALL* entry_)(void*) = nullptr;  // published by the mailbox
  std::atomic<void*> mailbox_{nullptr};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The driver tests' component and scripted driver; no trace seam, so the
// module sees nobody listening.
void RunCancelChecks(benchmark::State& state, QEL_HOST_PERFORM perform) {
  test::DriverFixture fixture;
  fixture.commands.TraceOutput = nullptr;
  fixture.component.HostPerform = perform;
  // No call log: clearing it from this thread would take the host thread's
  // lines of it back on every command, a cost of the test driver, not of
  // the module.
  fixture.driver.RecordCalls(false);
  for (auto _ : state) fixture.commands.RunCommand(ocCancelCheck);
  if (fixture.commands.ResultCode != 0) state.SkipWithError("the command failed");
}

void BM_DriverCommandRoundTrip(benchmark::State& state) {
  SpinningHost host;
  RunCancelChecks(state, &SpinningHost::Perform);
}
BENCHMARK(BM_DriverCommandRoundTrip)->UseRealTime();

void BM_DriverCommandInline(benchmark::State& state) { RunCancelChecks(state, &SpinningHost::PerformInline); }
BENCHMARK(BM_DriverCommandInline)->UseRealTime();

// The least a round trip between two spinning threads costs.
void BM_SpinningHandOff(benchmark::State& state) {
  std::atomic<int> turn{0};  // 1: the worker's, 0: the caller's, -1: stop
  std::thread worker([&] {
    bench::PinTo(bench::Seat::kPartner);
    for (;;) {
      int seen;
      while ((seen = turn.load(std::memory_order_acquire)) == 0) platform::CpuRelax();
      if (seen < 0) return;
      turn.store(0, std::memory_order_release);
    }
  });
  for (auto _ : state) {
    turn.store(1, std::memory_order_release);
    while (turn.load(std::memory_order_acquire) != 0) platform::CpuRelax();
  }
  turn.store(-1);
  worker.join();
}
BENCHMARK(BM_SpinningHandOff)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qel::bench::PinTo(qel::bench::Seat::kCaller);
  qel::bench::RatioReporter reporter;
  qel::bench::RunInterleaved(argc, argv, 9, reporter);
  const double roundTrip = reporter.Time("BM_DriverCommandRoundTrip");
  const double inlined = reporter.Time("BM_DriverCommandInline");
  const double handOff = reporter.Time("BM_SpinningHandOff");
  if (roundTrip > 0 && inlined > 0 && handOff > 0)
    std::printf(
        "driver command round trip through a spinning host / (inline command + spinning hand-off): %.2f "
        "(target <= 1.3)\n",
        roundTrip / (inlined + handOff));
  benchmark::Shutdown();
  return 0;
}
