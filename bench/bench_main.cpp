// SPDX-License-Identifier: MIT
// Side-by-side benchmark: every implementation of a workload runs on the
// same bytes.  Before anything is timed, each one's checksum (and, for
// writes, its whole output) is compared with the inline baseline's; a
// mismatch stops the run.
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>

#include <benchmark/benchmark.h>
// Under callgrind (bench/run.sh), --count_instructions makes one
// dump of the instructions of each timed implementation's pass: rows too
// fast to time apart are judged by those.  Natively the requests do nothing.
// --count_instructions=TEXT counts only the passes whose workload/name
// holds TEXT.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define BENCH_CAN_COUNT 1
#endif

#include "workloads.h"

namespace {

bool is_baseline(const bench::Impl &i) {
    return i.kind == bench::Kind::hand_written ||
           (i.kind == bench::Kind::floor && (std::string(i.name) == "inline" || std::string(i.name) == "memcpy"));
}

bool check_all() {
    std::map<std::string, const bench::Impl *> baseline;
    for (const bench::Impl &i : bench::registry())
        if (is_baseline(i)) baseline[i.workload] = &i;
    bool ok = true;
    for (const bench::Impl &i : bench::registry()) {
        auto b = baseline.find(i.workload);
        if (b == baseline.end()) {
            (void)fprintf(stderr, "%s: no baseline\n", i.workload);
            ok = false;
            continue;
        }
        std::string want, got;
        const uint64_t want_sum = b->second->run(&want);
        const uint64_t got_sum = i.run(&got);
        if (want_sum != got_sum || want != got) {
            (void)fprintf(stderr, "%s/%s: output differs from the baseline (%llx vs %llx)\n", i.workload, i.name,
                    (unsigned long long)got_sum, (unsigned long long)want_sum);
            ok = false;
        }
    }
    return ok;
}

// The static and LTO builds (bench/run.sh) time only what the shared
// build does not; every build checks everything it holds.
bool timed(const bench::Impl &i) {
    // The face's file is compiled alike in the builds of one compiler
    // (CMakeLists.txt): one of them times it.
    if (i.kind == bench::Kind::face) {
#if defined(BENCH_TIME_FACE)
        return true;
#else
        return false;
#endif
    }
#if defined(BENCH_TIME_TAZEL_ONLY)
    return i.kind == bench::Kind::tazel;
#elif defined(BENCH_TIME_NO_FLOORS)
    return i.kind != bench::Kind::floor;  // the hand-written parsers are timed: their clang build is the LTO baseline
#else
    (void)i;
    return true;
#endif
}

// One pass of each timed implementation, each in a callgrind dump of its
// own named workload/implementation; prints the values of each pass.
int count_instructions(const char *only) {
#ifdef BENCH_CAN_COUNT
    for (const bench::Impl &i : bench::registry()) {
        if (!timed(i)) continue;
        const std::string name = std::string(i.workload) + "/" + i.name;
        if (name.find(only) == std::string::npos) continue;
        CALLGRIND_ZERO_STATS;
        benchmark::DoNotOptimize(i.run(nullptr));
        CALLGRIND_DUMP_STATS_AT(name.c_str());
        printf("values %s %zu\n", name.c_str(), bench::values_of(i.workload));
    }
    return 0;
#else
    (void)only;
    fprintf(stderr, "--count_instructions needs valgrind/callgrind.h at build time\n");
    return 2;
#endif
}

}  // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!check_all()) {
        (void)fprintf(stderr, "stopping: an implementation disagrees with the baseline\n");
        return 1;
    }
    if (argc > 1 && strcmp(argv[1], "--count_instructions") == 0) return count_instructions("");
    if (argc > 1 && strncmp(argv[1], "--count_instructions=", 21) == 0) return count_instructions(argv[1] + 21);
    for (const bench::Impl &i : bench::registry()) {
        if (!timed(i)) continue;
        const size_t values = bench::values_of(i.workload);
        const std::string name = std::string(i.workload) + "/" + i.name;
        benchmark::RegisterBenchmark(name.c_str(), [run = i.run, values](benchmark::State &state) {
            for (auto _ : state) benchmark::DoNotOptimize(run(nullptr));
            state.counters["values"] = double(values);
            state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(values));
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
