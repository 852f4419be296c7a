#pragma once
// Reporter that keeps each benchmark's time (the median when repeated), so
// that main can print a ratio against the baseline of the same run; and the
// default flags that interleave the repetitions.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace qel::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // "BM_x/capture", or "BM_x/arg" for a benchmark with an argument
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        Keep(medians_, mediansCounters_, name, run);
      else if (run.run_type == Run::RT_Iteration)
        Keep(times_, timesCounters_, name, run);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    if (const auto median = medians_.find(name); median != medians_.end()) return median->second;
    const auto found = times_.find(name);
    return found == times_.end() ? 0.0 : found->second;
  }
  // A counter of the benchmark (its median when repeated); 0 when missing.
  double Counter(const std::string& name, const std::string& counter) const {
    for (const auto* counters : {&mediansCounters_, &timesCounters_}) {
      const auto found = counters->find(name + "#" + counter);
      if (found != counters->end()) return found->second;
    }
    return 0.0;
  }

 private:
  static void Keep(std::map<std::string, double>& times, std::map<std::string, double>& counters,
                   const std::string& name, const Run& run) {
    times[name] = run.GetAdjustedRealTime();
    for (const auto& [counter, value] : run.counters) counters[name + "#" + counter] = value.value;
  }
  std::map<std::string, double> times_, medians_, timesCounters_, mediansCounters_;
};

// Runs every benchmark with the reporter. Without flags the repetitions are
// interleaved and medians taken, so a busy machine slows both sides alike.
inline void RunInterleaved(int argc, char** argv, int repetitions, RatioReporter& reporter) {
  std::vector<char*> args(argv, argv + argc);
  std::string repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  if (argc == 1) args.insert(args.end(), {repeat.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks(&reporter);
}

}  // namespace qel::bench
