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
      const std::string& name = run.run_name.function_name;  // "BM_x/capture"
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[name] = run.GetAdjustedRealTime();
      else if (run.run_type == Run::RT_Iteration)
        times_[name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    if (const auto median = medians_.find(name); median != medians_.end()) return median->second;
    const auto found = times_.find(name);
    return found == times_.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> times_, medians_;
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
