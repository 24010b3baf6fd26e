// SPDX-License-Identifier: MIT
// Handles share nothing: readers over one buffer run in parallel, and so do
// writers, each on its own handle.  Built under ThreadSanitizer in CI.
#include <stdint.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

constexpr int kValues = 20000;
constexpr int kReaders = 4;
constexpr int kWriters = 4;

// The product wraps modulo 2^32, so readers can recompute each value from its index; value_at(0)
// takes one varint byte, value_at(1), 2654435761, takes five.
uint32_t value_at(int i) { return uint32_t(i) * 2654435761u; }

// What one thread saw go wrong: how often, and the first time, in words.
// Each thread has its own, so no two threads share anything here either.
struct Failures {
    int count = 0;
    std::string first;
    void note(bool failed, const char *what, int i = -1) {
        if (!failed) return;
        if (count++ == 0) first = std::string(what) + (i >= 0 ? " at " + std::to_string(i) : std::string());
    }
};

TEST(Threads, ReadersShareOneBufferWritersHaveTheirOwn) {
    // The shared input: values as u32, as varints and as 13-bit fields.
    tazel_writer *w = tazelw_open(0, TAZEL_LITTLE_ENDIAN);
    for (int i = 0; i < kValues; ++i) ASSERT_EQ(tazelw_u32(w, value_at(i)), TAZEL_OK);
    for (int i = 0; i < kValues; ++i) ASSERT_EQ(tazelw_leb128(w, value_at(i)), TAZEL_OK);
    const Bytes shared(tazelw_data(w), tazelw_data(w) + tazelw_len(w));
    tazelw_close(w);

    std::vector<Failures> failures(kReaders + kWriters);
    std::vector<std::thread> threads;
    threads.reserve(failures.size());
    for (int t = 0; t < kReaders; ++t) {
        threads.emplace_back([&shared, f = &failures[size_t(t)], t] {
            tazel_reader *r = tazel_open(shared.data(), shared.size(), TAZEL_LITTLE_ENDIAN);
            uint32_t v32;
            uint64_t v64;
            for (int i = 0; i < kValues; ++i) f->note(tazel_u32(r, &v32) != TAZEL_OK || v32 != value_at(i), "u32", i);
            for (int i = 0; i < kValues; ++i)
                f->note(tazel_leb128(r, &v64, 10) != TAZEL_OK || v64 != value_at(i), "leb128", i);
            uint8_t b;
            f->note(tazel_u8(r, &b) != TAZEL_EOF, "u8 at the end");
            // Bits and absolute reads over the same bytes from every thread.
            tazel_seek(r, size_t(t));
            size_t fields = 0;
            while (tazel_bits(r, 13, &v64) == TAZEL_OK) ++fields;
            f->note(fields != (8 * (shared.size() - size_t(t))) / 13, "13-bit fields");
            f->note(tazel_u32_at(r, 4 * size_t(kValues - 1), &v32) != TAZEL_OK || v32 != value_at(kValues - 1), "u32_at");
            tazel_close(r);
        });
    }
    for (int t = 0; t < kWriters; ++t) {
        threads.emplace_back([f = &failures[size_t(kReaders) + size_t(t)], t] {
            tazel_writer *own = tazelw_open(size_t(t) + 1, TAZEL_BIG_ENDIAN);
            for (int i = 0; i < kValues; ++i) {
                f->note(tazelw_u32(own, value_at(i)) != TAZEL_OK, "u32", i);
                f->note(tazelw_string_u32(own, "thread", 6) != TAZEL_OK, "string_u32", i);
            }
            uint8_t scratch[8];
            for (int i = 0; i < kValues; ++i) {
                uint32_t v = 0;
                f->note(tazel_store_u32(scratch, 8, TAZEL_LITTLE_ENDIAN, value_at(i)) != TAZEL_OK ||
                            tazel_load_u32(scratch, 8, TAZEL_LITTLE_ENDIAN, &v) != TAZEL_OK || v != value_at(i),
                        "store_u32 then load_u32", i);
            }
            f->note(tazelw_len(own) != size_t(kValues) * 14, "length written");
            f->note(strcmp(tazel_strerror(TAZEL_OOM), "oom") != 0, "strerror");
            tazelw_close(own);
        });
    }
    for (auto &th : threads) th.join();
    for (size_t t = 0; t < failures.size(); ++t) {
        EXPECT_EQ(failures[t].count, 0) << (t < size_t(kReaders) ? "reader " : "writer ")
                                        << (t < size_t(kReaders) ? t : t - kReaders)
                                        << ", first failure: " << failures[t].first;
    }
}

}  // namespace
