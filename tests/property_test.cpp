// SPDX-License-Identifier: MIT
// Random sequences of every operation, run against the library and the
// reference model side by side (tests/model).  Seeds are fixed, so a run is
// repeatable; a divergence prints its seed and the whole sequence.
#include <stdint.h>

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "model/harness.h"

namespace {

using Script = std::vector<uint8_t>;
using Rng = std::mt19937_64;

uint8_t byte(Rng &rng) { return uint8_t(rng()); }

// Data a reader is likely to meet: varints (minimal, padded, cut short,
// with a bad tenth byte), length-prefixed strings in both orders (sometimes
// lying about their length), runs of 00 and FF, and noise.
void append_data(Rng &rng, Script &data, size_t target) {
    while (data.size() < target) {
        switch (rng() % 6) {
            case 0: {
                uint64_t v = rng() >> (rng() % 64);
                do {
                    data.push_back(uint8_t((v & 0x7F) | (v >= 0x80 ? 0x80 : 0)));
                    v >>= 7;
                } while (v != 0);
                if (rng() % 4 == 0) data.back() |= 0x80, data.push_back(0x00);  // longer than needed
                break;
            }
            case 1: {
                const size_t n = rng() % 11;
                for (size_t k = 0; k < n; ++k) data.push_back(k + 1 < n || rng() % 3 ? 0xFF : 0x80);
                break;
            }
            case 2: {
                const uint32_t len = uint32_t(rng() % 12);
                const uint32_t said = rng() % 5 ? len : len + uint32_t(rng() % 4);
                const bool big = rng() % 2;
                for (int k = 0; k < 4; ++k) data.push_back(uint8_t(said >> (big ? 24 - 8 * k : 8 * k)));
                for (uint32_t k = 0; k < len; ++k) data.push_back(byte(rng));
                break;
            }
            case 3: data.insert(data.end(), rng() % 9, rng() % 2 ? 0x00 : 0xFF); break;
            default: {
                const size_t n = rng() % 16;
                for (size_t k = 0; k < n; ++k) data.push_back(byte(rng));
            }
        }
    }
    data.resize(target);
}

Script reader_script(Rng &rng, size_t ops) {
    static const size_t sizes[] = {0, 1, 2, 3, 7, 8, 9, 10, 11, 16, 33, 64, 200};
    Script data;
    append_data(rng, data, sizes[rng() % 13]);
    // Built up in one buffer: g++ 12 sees a false array-bounds overflow in
    // an insert after a four-byte initializer list once this is inlined twice.
    Script s;
    s.reserve(4 + data.size() + ops * 6);
    for (uint8_t b : {harness::kScriptVersion, uint8_t(data.size()), uint8_t(data.size() >> 8), byte(rng)}) s.push_back(b);
    s.insert(s.end(), data.begin(), data.end());
    for (size_t k = 0; k < ops * 6; ++k) s.push_back(byte(rng));  // an operation takes about six bytes
    return s;
}

Script plain_script(Rng &rng, size_t bytes) {
    Script s(bytes);
    for (auto &b : s) b = byte(rng);
    s.insert(s.begin(), harness::kScriptVersion);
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
void run_many(const char *family, uint64_t first_seed, int sequences, Gen make,
              harness::Result (*run)(const uint8_t *, size_t)) {
    size_t operations = 0;
    for (int k = 0; k < sequences; ++k) {
        const uint64_t seed = first_seed + uint64_t(k);
        Rng rng(seed);
        const Script script = make(rng);
        const harness::Result r = run(script.data(), script.size());
        operations += r.operations;
        ASSERT_TRUE(r.ok) << family << " diverged from the model, seed " << seed << ": " << r.failure
                          << "\nscript: " << show(script) << "\nsequence:\n" << r.log;
    }
    printf("%s: %d sequences, %zu operations compared\n", family, sequences, operations);
}

TEST(Property, ReaderMatchesTheModel) {
    run_many("reader", 1000, 20000, [](Rng &rng) { return reader_script(rng, 10 + rng() % 80); },
             harness::run_reader_script);
}

TEST(Property, WriterMatchesTheModelAndReadsBack) {
    run_many("writer", 2000, 10000, [](Rng &rng) { return plain_script(rng, 1 + rng() % 600); },
             harness::run_writer_script);
}

TEST(Property, CodecMatchesTheModel) {
    run_many("codec", 3000, 6000, [](Rng &rng) { return plain_script(rng, 12 + rng() % 200); },
             harness::run_codec_script);
}

// tazel.hpp over the same data: its composites, readers and writers together.
TEST(Property, CxxMatchesTheModel) {
    run_many("cxx", 4000, 6000, [](Rng &rng) { return reader_script(rng, 10 + rng() % 80); },
             harness::run_cxx_script);
}

}  // namespace
