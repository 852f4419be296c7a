// One driver command round trip (operation thread -> HostPerform -> host
// thread -> driver -> done event) against a bare condition-variable hand-off
// between two threads. Prints the ratio; the target is at most 1.5.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "driver/fake_host.h"
#include "ratio_reporter.h"

namespace {

using namespace qel;

// The driver tests' host, component and scripted driver; the trace that the
// tests keep goes nowhere here.
void BM_DriverCommandRoundTrip(benchmark::State& state) {
  test::DriverFixture fixture;
  fixture.commands.TraceOutput = [](const std::string&) {};
  int64_t n = 0;
  for (auto _ : state) {
    fixture.commands.RunCommand(ocCancelCheck);
    if ((++n & 1023) == 0) fixture.driver.ClearCalls();
  }
  if (fixture.commands.ResultCode != 0) state.SkipWithError("the command failed");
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
