// SPDX-License-Identifier: MIT
// The benchmark's shared inputs and the table of implementations.  Every
// implementation of a workload computes the same checksum over the same
// bytes, so bench_main can check them all against the inline baseline
// before timing anything.
#ifndef TAZEL_BENCH_WORKLOADS_H
#define TAZEL_BENCH_WORKLOADS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Peers built by a second compiler (bench/run.sh's clang build) carry its
// name, so that the two builds' columns stay apart.
#ifndef BENCH_PEER_SUFFIX
#define BENCH_PEER_SUFFIX ""
#endif

namespace bench {

constexpr size_t kMiB = size_t(1) << 20;
constexpr size_t kStringLen = 16;
constexpr size_t kChunk = 4096;

struct Inputs {
    std::vector<uint8_t> random;            // 1 MiB of noise
    std::vector<uint8_t> varints[3];        // small, mixed (1-5 bytes), ten bytes
    std::vector<uint64_t> varint_values[3];
    std::vector<uint8_t> strings;           // [u32 LE 16][16 bytes] records
    size_t string_count = 0;
    std::vector<uint32_t> u32_values;       // 1 MiB worth
    // Whole formats, about 1 MiB each (see formats.h), and the values a
    // parse of each delivers.
    std::vector<uint8_t> wire, boxes, frames;
    size_t wire_values = 0, box_values = 0, frame_values = 0;
};
const Inputs &inputs();

// The one destination of every raw and string read, so that no
// implementation gains or loses by where its buffer happens to lie.
uint8_t *raw_destination();

// hand_written: the whole-format parsers written inline without a library,
// the baseline of those workloads, timed in every build that holds peers.
// face: tazel.hpp's twins of the tazel loops, timed where BENCH_TIME_FACE.
enum class Kind { tazel, exported_peer, inline_peer, floor, hand_written, face };

// capture: when not null, the implementation leaves its whole output there
// (writes), so that it can be compared byte for byte.
using RunFn = uint64_t (*)(std::string *capture);

struct Impl {
    const char *workload;
    const char *name;
    Kind kind;
    RunFn run;
    size_t values;  // values per run, for ns per value
};

std::vector<Impl> &registry();
struct Register {
    Register(std::initializer_list<Impl> impls) {
        for (const Impl &i : impls) registry().push_back(i);
    }
};

// Values per run of each workload.
size_t values_of(const char *workload);

// A cheap digest of a writer's output, taken inside the timed loop.
inline uint64_t digest(const uint8_t *p, size_t n, std::string *capture) {
    if (capture) capture->assign(reinterpret_cast<const char *>(p), n);
    return n == 0 ? 0 : n * 131 + p[0] + size_t(7) * p[n / 2] + size_t(13) * p[n - 1];
}

}  // namespace bench

#endif
