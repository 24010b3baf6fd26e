// SPDX-License-Identifier: MIT
// driver.c's twin for tazel.hpp's bulk members: each case one call over
// CALLS values between a pair of marks, so that bench/icount.py counts the
// instructions a value of an array read or write, a varint run, and the
// single reads of the same varints beside it.  The face runs in the
// driver's own code, so every instruction between the marks counts.
#include <stdio.h>

#include "tazel.hpp"

#define CALLS 1000

extern "C" __attribute__((noinline)) void icount_mark(int c) { __asm__ volatile("" : : "r"(c) : "memory"); }

namespace {

unsigned char data[CALLS * 10 + 16];
uint16_t v16[CALLS];
uint32_t v32[CALLS];
uint64_t v64[CALLS];
volatile unsigned long long sink;

// A stream of CALLS varints: one byte each, one to five bytes (the bench's
// varint_mixed), or ten bytes each.  Returns its length.
size_t varints(int kind) {
    auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, sizeof data).value();
    uint64_t x = 12345;
    for (int i = 0; i < CALLS; ++i) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        uint64_t v = (x >> 33) & 0x7F;
        if (kind == 1) {
            const unsigned bytes = 1 + unsigned(i % 5 * 3 % 5);
            v = (x >> 20) & ((uint64_t(1) << (7 * bytes)) - 1);
            if (bytes > 1) v |= uint64_t(1) << (7 * (bytes - 1));
        } else if (kind == 2) {
            v = x | uint64_t(1) << 63;
        }
        (void)w.write_leb128(v);
    }
    memcpy(data, w.bytes().data(), w.size());
    return w.size();
}

tazel::reader over(size_t n) { return tazel::reader::open(data, n, TAZEL_BIG_ENDIAN).value(); }

}  // namespace

int main() {
    int c = 0;
    printf("mark %p\n", reinterpret_cast<void *>(icount_mark));
    fflush(stdout);
    for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<unsigned char>((i * 37) & 0x7F);

    static const tazel_endian orders[2] = {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN};
    for (tazel_endian order : orders) {
        tazel::reader r = tazel::reader::open(data, sizeof data, order).value();
        icount_mark(c++);
        sink += r.read_array(v32, CALLS);
        icount_mark(c++);
        sink += v32[CALLS - 1];
    }
    {
        tazel::reader r = over(sizeof data);
        icount_mark(c++);
        sink += r.read_array(v16, CALLS);
        icount_mark(c++);
        icount_mark(c++);
        sink += r.read_array(v64, CALLS);
        icount_mark(c++);
        sink += v16[7] + v64[7];
    }
    {
        auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, CALLS * 16).value();  // no growth inside the call
        icount_mark(c++);
        sink += w.write_array(v32, CALLS);
        icount_mark(c++);
        sink += w.size();
    }
    // Each stream: the run of CALLS values, then the same values by single reads.
    for (int kind = 0; kind < 3; ++kind) {
        const size_t n = varints(kind);
        tazel::reader r = over(n);
        icount_mark(c++);
        sink += r.read_leb128_run(v64, CALLS).fields_read();
        icount_mark(c++);
        sink += v64[CALLS - 1];
        tazel::reader single = over(n);
        uint64_t sum = 0;
        icount_mark(c++);
        for (int i = 0; i < CALLS; ++i) sum += single.read_leb128(10).value_or(0);
        icount_mark(c++);
        sink += sum;
    }
    {
        (void)varints(1);
        tazel::reader r = over(sizeof data);
        (void)r.read_leb128_run(v64, CALLS);
        auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, CALLS * 16).value();
        icount_mark(c++);
        sink += w.write_leb128_run(v64, CALLS);
        icount_mark(c++);
        sink += w.size();
    }
    printf("calls %d\n", CALLS);
    return 0;
}
