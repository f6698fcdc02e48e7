// What every benchmark program shares: the allocator set up alike for a measured call and its
// baseline, and a console report that ends with the ratios the programs are judged by.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zo::bench {

// Every program (zo-host, zo-server, zo-admin, zo-lookup, zo-packet) runs on glibc's own
// allocator settings, so the benchmarks do too: a setting made here alone would measure a
// program nobody runs (a heap that never gives memory back looked 1.6 times faster at reloading
// a million rows than zo-server is). Nothing to set, then; kept as the one place that would
// change with the programs.
inline void EqualAllocatorTerms() {}

// Console output plus one line per ratio: the ratio of the two medians, and the range of the
// ratios of the repetitions taken pairwise (the i-th of one next to the i-th of the other; the
// repetitions run interleaved). A ratio names two benchmark runs by their full names
// ("BM_SetXMLData/100000"). With repetitions the console shows the aggregates only.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Ratio {
        std::string what, measured, baseline;
        double goal;       // at most; 0: no goal
        std::string less;  // a part left out of the measured figure
    };

    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void Add(std::string what, std::string measured, std::string baseline, double goal = 0,
             std::string less = {}) {
        ratios_.push_back(
            {std::move(what), std::move(measured), std::move(baseline), goal, std::move(less)});
    }
    // A figure measured outside Google Benchmark (milliseconds, bytes), in the same table.
    void Set(const std::string& name, double value) { times_[name] = value; }
    double Get(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            const std::string base =
                r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median) {
                times_[base] = r.GetAdjustedRealTime();
                medians_.insert(base);
            } else if (r.run_type == Run::RT_Iteration) {
                reps_[base].push_back(r.GetAdjustedRealTime());
                if (!medians_.count(base)) times_[base] = r.GetAdjustedRealTime();
            }
            if (r.run_type == Run::RT_Aggregate || r.repetitions <= 1) shown.push_back(r);
        }
        ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        PrintRatios();
    }

    // Prints the ratios added since the last call (a program may add some after the run).
    void PrintRatios() {
        if (next_ >= ratios_.size()) return;
        if (next_ == 0)
            std::printf("\n%-84s %7s %15s %6s\n", "ratio (medians)", "value", "[min-max]", "goal");
        for (; next_ < ratios_.size(); ++next_) {
            const Ratio& r = ratios_[next_];
            double a = Get(r.measured), b = Get(r.baseline);
            if (a <= 0 || b <= 0) continue;
            if (!r.less.empty()) a -= Get(r.less);
            char goal[16] = "", range[40] = "";
            if (r.goal > 0) std::snprintf(goal, sizeof goal, "%.2f", r.goal);
            const auto& ra = Reps(r.measured);
            const auto& rb = Reps(r.baseline);
            const auto& rl = Reps(r.less);
            if (ra.size() > 1 && ra.size() == rb.size() &&
                (r.less.empty() || rl.size() == ra.size())) {
                double lo = 1e300, hi = 0;
                for (size_t i = 0; i < ra.size(); ++i) {
                    const double q = (ra[i] - (r.less.empty() ? 0 : rl[i])) / rb[i];
                    lo = std::min(lo, q);
                    hi = std::max(hi, q);
                }
                std::snprintf(range, sizeof range, "[%.2f-%.2f]", lo, hi);
            }
            std::printf("%-84s %7.2f %15s %6s%s\n", r.what.c_str(), a / b, range, goal,
                        r.goal > 0 && a / b > r.goal ? "  (above goal)" : "");
        }
        std::fflush(stdout);
    }

private:
    const std::vector<double>& Reps(const std::string& name) const {
        static const std::vector<double> none;
        auto it = reps_.find(name);
        return it == reps_.end() ? none : it->second;
    }

    std::vector<Ratio> ratios_;
    std::map<std::string, double> times_;
    std::map<std::string, std::vector<double>> reps_;
    std::set<std::string> medians_;
    size_t next_ = 0;
};

}  // namespace zo::bench
