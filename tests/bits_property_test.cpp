// SPDX-License-Identifier: MIT
// The bit layer against its model (tests/model/bits_harness.cpp): random
// scripts of reads over data full of zero runs and escapes, and of writes
// in both orders, from fixed seeds; a divergence prints its seed and the
// whole sequence.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/harness.h"

namespace {

using Script = std::vector<uint8_t>;
using Rng = std::mt19937_64;

constexpr uint8_t kVersion = 3;

// What a unit holds where escaping matters: zero runs of every length,
// 00 00 03 and the forbidden 00 00 0x, bytes of 1 to 3, long runs of zero
// bits for the unary reads, and noise.
void append_data(Rng &rng, Script &data, size_t target) {
    while (data.size() < target) {
        switch (rng() % 6) {
            case 0: data.insert(data.end(), rng() % 12, 0); break;
            case 1: data.insert(data.end(), {0, 0, uint8_t(rng() % 4)}); break;
            case 2: data.push_back(uint8_t(rng() % 4)); break;
            case 3: data.push_back(uint8_t(1u << (rng() % 8))); break;
            default: {
                const size_t n = rng() % 12;
                for (size_t k = 0; k < n; ++k) data.push_back(uint8_t(rng()));
            }
        }
    }
    data.resize(target);
}

Script reading_script(Rng &rng) {
    static const size_t sizes[] = {0, 1, 2, 3, 7, 8, 9, 10, 16, 17, 40, 100, 300, 700};
    Script data;
    append_data(rng, data, sizes[rng() % 14]);
    // Sized first and copied: g++ 12 misreads a vector insert here as out of bounds.
    Script s(4 + data.size());
    s[0] = kVersion;
    s[1] = uint8_t(rng() & 0x0D);
    s[2] = uint8_t(data.size());
    s[3] = uint8_t(data.size() >> 8);
    if (!data.empty()) memcpy(s.data() + 4, data.data(), data.size());
    const size_t ops = 10 + rng() % 60;
    for (size_t k = 0; k < ops * 5; ++k) s.push_back(uint8_t(rng()));
    return s;
}

Script writing_script(Rng &rng) {
    Script s{kVersion, uint8_t((rng() & 0x0D) | 0x02)};
    const size_t ops = 5 + rng() % 60;
    for (size_t k = 0; k < ops * 8; ++k) s.push_back(uint8_t(rng()));
    return s;
}

std::string show(const Script &s) {
    std::string out;
    char buf[4];
    for (uint8_t b : s) {
        (void)snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

template <typename Gen>
void run_many(const char *what, uint64_t first_seed, int sequences, Gen make) {
    size_t operations = 0;
    for (int k = 0; k < sequences; ++k) {
        const uint64_t seed = first_seed + uint64_t(k);
        Rng rng(seed);
        const Script script = make(rng);
        const harness::Result r = harness::run_bits_script(script.data(), script.size());
        operations += r.operations;
        ASSERT_TRUE(r.ok) << what << " diverged from the model, seed " << seed << ": " << r.failure
                          << "\nscript: " << show(script) << "\nsequence:\n" << r.log;
    }
    printf("%s: %d sequences, %zu operations compared\n", what, sequences, operations);
}

// Few sequences, for the suite's cost under valgrind and qemu: the cxx
// fuzz family (fuzz/cxx_family.cpp) runs these scripts at length.
TEST(BitsProperty, ReadsMatchTheModelPlainEscapedAndRaw) {
    run_many("bit reads", 5000, 600, reading_script);
}

TEST(BitsProperty, WritesMatchTheModelAndReadBackFromBothStreams) {
    run_many("bit writes", 6000, 600, writing_script);
}

// A script of another version runs nothing.
TEST(BitsProperty, OtherVersionsRunNothing) {
    for (uint8_t v : {0, 1, 2, 4, 255}) {
        const Script s{v, 0, 4, 0, 1, 2, 3, 4, 9, 9, 9};
        EXPECT_EQ(harness::run_bits_script(s.data(), s.size()).operations, 0u) << int(v);
    }
}

}  // namespace
