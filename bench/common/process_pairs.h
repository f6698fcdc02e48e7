// Whole programs measured against whole programs: each side runs as its own process, as a
// person runs it, and the two alternate repetition by repetition so that a burst of load on a
// shared machine falls on both. Time is wall time from fork to exit; memory the kernel's peak
// resident size of the process (ru_maxrss), so everything counts: the input read, the
// allocator's own settings, the libraries loaded.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zo::bench {

struct ProcessRun {
    double Ms = 0;
    double PeakMiB = 0;
    bool Ok = false;
};

using Env = std::vector<std::pair<std::string, std::string>>;

inline ProcessRun RunProcess(const std::vector<std::string>& args, const Env& env = {}) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    ProcessRun r;
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid) return r;
    r.Ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.PeakMiB = double(ru.ru_maxrss) / 1024;
    r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// Median and range of a sample.
struct Spread {
    double Median = 0, Min = 0, Max = 0;
};
inline Spread SpreadOf(std::vector<double> v) {
    Spread s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    s.Median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.Min = v.front();
    s.Max = v.back();
    return s;
}

// The repetitions a program was asked for: --benchmark_repetitions=N as bench/run passes it,
// else dflt.
inline int Repetitions(int argc, char** argv, int dflt) {
    const char* key = "--benchmark_repetitions=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], key, std::strlen(key)) == 0)
            return std::max(1, std::atoi(argv[i] + std::strlen(key)));
    return dflt;
}

// One side of a comparison: a command and its environment; `less` is subtracted from its time
// before the ratio (a part measured apart), 0 for none.
struct Side {
    std::string Name;
    std::vector<std::string> Args;
    Env Environment;
};

struct PairResult {
    std::vector<double> MsA, MsB, MiBA, MiBB, TimeRatio, MemRatio;
    bool Ok = true;
};

// Runs a and b alternately, reps times each (the first of each pair alternates too), after one
// unmeasured run of each that warms the page cache.
inline PairResult RunPairs(const Side& a, const Side& b, int reps) {
    PairResult p;
    p.Ok = RunProcess(a.Args, a.Environment).Ok && RunProcess(b.Args, b.Environment).Ok;
    for (int i = 0; i < reps && p.Ok; ++i) {
        ProcessRun ra, rb;
        if (i % 2 == 0) {
            ra = RunProcess(a.Args, a.Environment);
            rb = RunProcess(b.Args, b.Environment);
        } else {
            rb = RunProcess(b.Args, b.Environment);
            ra = RunProcess(a.Args, a.Environment);
        }
        if (!ra.Ok || !rb.Ok) {
            p.Ok = false;
            break;
        }
        p.MsA.push_back(ra.Ms);
        p.MsB.push_back(rb.Ms);
        p.MiBA.push_back(ra.PeakMiB);
        p.MiBB.push_back(rb.PeakMiB);
        p.TimeRatio.push_back(ra.Ms / rb.Ms);
        p.MemRatio.push_back(ra.PeakMiB / rb.PeakMiB);
    }
    return p;
}

inline void PrintSpread(const char* what, const Spread& s, const char* unit, double goal = 0) {
    std::printf("%-72s %8.2f [%.2f-%.2f]%s", what, s.Median, s.Min, s.Max, unit);
    if (goal > 0) std::printf("  goal %.2f%s", goal, s.Median > goal ? " (above goal)" : "");
    std::printf("\n");
}

}  // namespace zo::bench
