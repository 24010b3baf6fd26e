// SPDX-License-Identifier: MIT
// tazel.hpp at no cost: each loop written with the C calls and with the C++
// face, built against the TAZEL_LTO archive (bench/cxx-cost.sh compares
// their instructions), and the price of a sub-reader beside a view, timed.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include <tazel.hpp>

#define LOOP extern "C" __attribute__((noinline))

// ---- a loop of u32 reads
LOOP uint64_t c_read_u32(const uint8_t *p, size_t n) {
    tazel_reader *r = tazel_open(p, n, TAZEL_BIG_ENDIAN);
    if (r == NULL) return 0;
    uint64_t sum = 0;
    uint32_t v;
    while (tazel_u32(r, &v) == TAZEL_OK) sum += v;
    tazel_close(r);
    return sum;
}
LOOP uint64_t cxx_read_u32(const uint8_t *p, size_t n) {
    auto r = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!r) return 0;
    uint64_t sum = 0;
    while (auto v = r->read<uint32_t>()) sum += *v;
    return sum;
}

// ---- a loop of 10-byte records: u16, i32, i32
LOOP int64_t c_read_into(const uint8_t *p, size_t n) {
    tazel_reader *r = tazel_open(p, n, TAZEL_BIG_ENDIAN);
    if (r == NULL) return 0;
    int64_t sum = 0;
    uint16_t id;
    int32_t x, y;
    while (tazel_u16(r, &id) == TAZEL_OK && tazel_i32(r, &x) == TAZEL_OK && tazel_i32(r, &y) == TAZEL_OK)
        sum += id + int64_t(x) - y;
    tazel_close(r);
    return sum;
}
LOOP int64_t cxx_read_into(const uint8_t *p, size_t n) {
    auto r = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!r) return 0;
    int64_t sum = 0;
    uint16_t id;
    int32_t x, y;
    while (r->read_into(id, x, y) == TAZEL_OK) sum += id + int64_t(x) - y;
    return sum;
}

// ---- a loop of 3-byte views
LOOP uint64_t c_view(const uint8_t *p, size_t n) {
    tazel_reader *r = tazel_open(p, n, TAZEL_BIG_ENDIAN);
    if (r == NULL) return 0;
    uint64_t sum = 0;
    while (tazel_skip(r, 3) == TAZEL_OK) {
        const uint8_t *v = p + (tazel_tell(r) - 3);
        sum += v[0] + v[2];
    }
    tazel_close(r);
    return sum;
}
LOOP uint64_t cxx_view(const uint8_t *p, size_t n) {
    auto r = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!r) return 0;
    uint64_t sum = 0;
    while (auto v = r->view(3)) sum += (*v)[0] + (*v)[2];
    return sum;
}

// ---- records of a u8 length and a body of two u32: through a view and
// a reader of its own, or through a sub-reader
LOOP uint64_t records_by_view(const uint8_t *p, size_t n) {
    auto r = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!r) return 0;
    uint64_t sum = 0;
    while (auto len = r->read<uint8_t>()) {
        auto body = r->view(*len);
        if (!body || body->size() < 8) break;
        uint32_t a, b;
        if (tazel_load_u32(body->data(), body->size(), TAZEL_BIG_ENDIAN, &a) != TAZEL_OK ||
            tazel_load_u32(body->data() + 4, body->size() - 4, TAZEL_BIG_ENDIAN, &b) != TAZEL_OK)
            break;
        sum += a ^ b;
    }
    return sum;
}
LOOP uint64_t records_by_sub_reader(const uint8_t *p, size_t n) {
    auto r = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!r) return 0;
    uint64_t sum = 0;
    while (auto len = r->read<uint8_t>()) {
        auto body = r->sub_reader(*len);
        if (!body) break;
        uint32_t a, b;
        if (body->read_into(a, b) != TAZEL_OK) break;
        sum += a ^ b;
    }
    return sum;
}

namespace {

// Called through this table, so that no loop is specialised for main's
// one buffer (its size would fold into the loop).
using Loop = uint64_t (*)(const uint8_t *, size_t);
Loop volatile loops[] = {records_by_view, records_by_sub_reader};

template <class F> double ns_per(F f, const uint8_t *p, size_t n, size_t items, uint64_t *sink) {
    double best = 1e30;
    for (int rep = 0; rep < 7; ++rep) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) *sink += uint64_t(f(p, n));
        auto t1 = std::chrono::steady_clock::now();
        double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / (20.0 * double(items));
        if (ns < best) best = ns;
    }
    return best;
}

}  // namespace

int main() {
    volatile size_t count = 4096;
    const size_t records = count, n = records * 9;
    uint8_t *data = static_cast<uint8_t *>(malloc(n));
    if (data == NULL) return 1;
    for (size_t i = 0; i < records; ++i) {
        data[i * 9] = 8;
        for (int k = 1; k < 9; ++k) data[i * 9 + size_t(k)] = uint8_t(i * 31 + size_t(k));
    }
    uint64_t sink = 0;
    // The twins agree before they are compared.
    if (c_read_u32(data, n) != cxx_read_u32(data, n) || c_read_into(data, n) != cxx_read_into(data, n) ||
        c_view(data, n) != cxx_view(data, n) || loops[0](data, n) != loops[1](data, n)) {
        puts("the C and C++ loops disagree");
        return 1;
    }
    printf("records of 8 bytes, ns per record (best of 7 x 20 passes over %zu):\n", records);
    printf("  view(n) + two loads     %6.2f\n", ns_per(loops[0], data, n, records, &sink));
    printf("  sub_reader(n) + read_into %4.2f\n", ns_per(loops[1], data, n, records, &sink));
    free(data);
    return sink == 42;  // keeps the sums alive
}
