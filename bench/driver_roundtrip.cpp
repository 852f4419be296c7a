// One driver command round trip (operation thread -> HostPerform -> host
// thread -> driver -> done event) against a bare condition-variable hand-off
// between two threads. Prints the ratio; the target is at most 1.5.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ratio_reporter.h"
#include "driver/driver_commands.h"
#include "framework/component.h"
#include "scripted_driver.h"

namespace {

using namespace qel;

// A host with one thread that runs queued dispatch records.
class BenchHost {
 public:
  BenchHost() {
    current_ = this;
    thread_ = std::thread([this] { Loop(); });
  }
  ~BenchHost() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    current_ = nullptr;
  }
  static bool QEL_CALL Service(InitRequest* request, void*, uint32_t) {
    request->Error.Result = 1;
    return true;
  }
  static bool QEL_CALL Perform(PerformRequest* request, void* data, uint32_t) {
    QEL_DRIVER_DISPATCH record;
    std::memcpy(&record, data, sizeof record);
    {
      std::lock_guard<std::mutex> lock(current_->mutex_);
      current_->queue_.push_back(record);
    }
    current_->wake_.notify_one();
    request->Error.Result = 1;
    return true;
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      const QEL_DRIVER_DISPATCH record = queue_.front();
      queue_.pop_front();
      lock.unlock();
      record.Entry(record.Component);
      lock.lock();
    }
  }
  static inline BenchHost* current_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<QEL_DRIVER_DISPATCH> queue_;
  bool stop_ = false;
  std::thread thread_;
};

class BenchComponent : public CQELComponent {
 public:
  BenchComponent() {
    ObjectID = 1;
    HostService = &BenchHost::Service;
    HostPerform = &BenchHost::Perform;
  }
  void RegisterOperations() override {}
};

struct BenchSettings : DriverSettingsSource {
  int32_t AtolDeviceNumber() const override { return 1; }
  std::string Password() const override { return "30"; }
  std::string SAPassword() const override { return "30"; }
  uint16_t Department() const override { return 1; }
};

void BM_DriverCommandRoundTrip(benchmark::State& state) {
  BenchHost host;
  BenchComponent component;
  BenchSettings settings;
  test::ScriptedDriver driver;
  {
    CDriverCommands commands(component, settings);
    commands.DriverOperationID = 1;
    commands.CreateDoneEvent();
    commands.TraceOutput = [](const std::string&) {};
    driver.AddRef();
    commands.DriverObject = platform::ComPtr<IFprnM45>(&driver);
    int64_t n = 0;
    for (auto _ : state) {
      commands.RunCommand(ocCancelCheck);
      if ((++n & 1023) == 0) driver.ClearCalls();
    }
    if (commands.ResultCode != 0) state.SkipWithError("the command failed");
  }
}
BENCHMARK(BM_DriverCommandRoundTrip)->UseRealTime();

// The least a round trip between two threads costs.
void BM_ConditionVariableHandOff(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable changed;
  bool request = false, done = false, stop = false;
  std::thread worker([&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return request || stop; });
      if (stop) return;
      request = false;
      done = true;
      changed.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> lock(mutex);
    request = true;
    done = false;
    changed.notify_all();
    changed.wait(lock, [&] { return done; });
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  changed.notify_all();
  worker.join();
}
BENCHMARK(BM_ConditionVariableHandOff)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qel::bench::RatioReporter reporter;
  qel::bench::RunInterleaved(argc, argv, 9, reporter);
  const double roundTrip = reporter.Time("BM_DriverCommandRoundTrip");
  const double handOff = reporter.Time("BM_ConditionVariableHandOff");
  if (roundTrip > 0 && handOff > 0)
    std::printf("driver command round trip / thread hand-off: %.2f (target <= 1.5)\n", roundTrip / handOff);
  benchmark::Shutdown();
  return 0;
}
