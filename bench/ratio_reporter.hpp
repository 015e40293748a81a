// SPDX-License-Identifier: Apache-2.0
// A console reporter that keeps the best time of each benchmark and ends
// with a table of subject over peer, best against best: on a shared machine
// other work only slows a run, so the best of several repetitions is the
// figure that compares.
#ifndef SIMULATION_BASE_BENCH_RATIO_REPORTER_HPP
#define SIMULATION_BASE_BENCH_RATIO_REPORTER_HPP

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace simulation_base::bench {

/// A subject's name prefix and its peer's; the argument part that follows
/// the prefix ("n:1000") pairs the runs.
using RatioPair = std::pair<const char*, const char*>;

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<RatioPair> pairs) : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            const double ns = run.GetAdjustedRealTime() *
                              benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.run_name.str();
            const auto found = best_.find(name);
            if (found == best_.end() || ns < found->second) best_[name] = ns;
        }
    }

    /// One line per subject and argument whose peer ran too.
    void printRatios() const {
        std::printf("\n%-40s %-40s %12s %12s %7s\n", "subject", "peer", "subject ns", "peer ns",
                    "ratio");
        for (const auto& [subject, peer] : pairs_) {
            const std::string prefix(subject);
            for (const auto& [name, ns] : best_) {
                if (name.compare(0, prefix.size(), prefix) != 0) continue;
                const std::string argument = name.substr(prefix.size());
                const auto other = best_.find(std::string(peer) + argument);
                if (other == best_.end()) continue;
                std::printf("%-40s %-40s %12.1f %12.1f %7.2f\n", name.c_str(),
                            (std::string(peer) + argument).c_str(), ns, other->second,
                            ns / other->second);
            }
        }
    }

private:
    std::vector<RatioPair> pairs_;
    std::map<std::string, double> best_;
};

/// The body of a benchmark program's main: runs the benchmarks that the
/// command line selects, then prints each subject beside its peer. Returns
/// the program's exit status (1 for an argument the benchmark library does
/// not know).
inline int runWithRatios(int& argc, char** argv, std::vector<RatioPair> pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}

}  // namespace simulation_base::bench

#endif  // SIMULATION_BASE_BENCH_RATIO_REPORTER_HPP
