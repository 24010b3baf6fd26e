// SPDX-License-Identifier: MIT
// Handles share nothing: readers over one buffer run in parallel, and so do
// writers, each on its own handle.  Built under ThreadSanitizer in CI.
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Runs four reader threads and four writer threads together and counts every wrong answer. The
// main thread first encodes kValues numbers from value_at into one constant buffer; each reader
// decodes it through its own handle, while each writer fills a private buffer. The workers share
// just that input and an atomic counter, which is checked once all of them are joined.
constexpr int kValues = 20000;

// The product wraps modulo 2^32, so readers can recompute each value from its index; value_at(0)
// takes one varint byte, value_at(1), 2654435761, takes five.
uint32_t value_at(int i) { return uint32_t(i) * 2654435761u; }

TEST(Threads, ReadersShareOneBufferWritersHaveTheirOwn) {
    // The shared input: values as u32, as varints and as 13-bit fields.
    tazel_writer *w = tazelw_open(0, TAZEL_LITTLE_ENDIAN);
    for (int i = 0; i < kValues; ++i) ASSERT_EQ(tazelw_u32(w, value_at(i)), TAZEL_OK);
    for (int i = 0; i < kValues; ++i) ASSERT_EQ(tazelw_leb128(w, value_at(i)), TAZEL_OK);
    const Bytes shared(tazelw_data(w), tazelw_data(w) + tazelw_len(w));
    tazelw_close(w);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared, &failures, t] {
            tazel_reader *r = tazel_open(shared.data(), shared.size(), TAZEL_LITTLE_ENDIAN);
            uint32_t v32;
            uint64_t v64;
            for (int i = 0; i < kValues; ++i)
                if (tazel_u32(r, &v32) != TAZEL_OK || v32 != value_at(i)) ++failures;
            for (int i = 0; i < kValues; ++i)
                if (tazel_leb128(r, &v64, 10) != TAZEL_OK || v64 != value_at(i)) ++failures;
            if (tazel_u8(r, reinterpret_cast<uint8_t *>(&v32)) != TAZEL_EOF) ++failures;
            // Bits and absolute reads over the same bytes from every thread.
            tazel_seek(r, size_t(t));
            // Starting at byte t, each reader cuts the shared bytes into differently aligned
            // 13-bit fields.
            while (tazel_bits(r, 13, &v64) == TAZEL_OK) {
            }
            if (tazel_u32_at(r, 4 * size_t(kValues - 1), &v32) != TAZEL_OK || v32 != value_at(kValues - 1)) ++failures;
            tazel_close(r);
        });
    }
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failures, t] {
            // Capacities of 1 to 4 bytes make the writers outgrow their buffers, so reallocation
            // runs concurrently too.
            tazel_writer *own = tazelw_open(size_t(t) + 1, TAZEL_BIG_ENDIAN);
            for (int i = 0; i < kValues; ++i) {
                if (tazelw_u32(own, value_at(i)) != TAZEL_OK) ++failures;
                if (tazelw_string_u32(own, "thread", 6) != TAZEL_OK) ++failures;
            }
            uint8_t scratch[8];
            for (int i = 0; i < kValues; ++i) {
                uint32_t v = 0;
                if (tazel_store_u32(scratch, 8, TAZEL_LITTLE_ENDIAN, value_at(i)) != TAZEL_OK ||
                    tazel_load_u32(scratch, 8, TAZEL_LITTLE_ENDIAN, &v) != TAZEL_OK || v != value_at(i))
                    ++failures;
            }
            // Each round appends 4 bytes of number, 4 of length prefix and 6 of text: 14, or
            // 280000 in all.
            if (tazelw_len(own) != size_t(kValues) * 14 || strcmp(tazel_strerror(TAZEL_OOM), "oom") != 0) ++failures;
            tazelw_close(own);
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
