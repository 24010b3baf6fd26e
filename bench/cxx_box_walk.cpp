// SPDX-License-Identifier: MIT
// A walk over a million boxes, as an ISO-BMFF walker reads them, in C and
// through tazel.hpp's two ways into a body: a view, and a sub-reader (a
// reader of its own on the stack, over the body alone).  A program of its
// own, so that its loops leave the inlining of bench/cxx_cost.cpp's as they
// are; bench/cxx-cost.sh builds it against the LTO archive and the shared
// library.
#include <stdio.h>
#include <stdlib.h>

#include <chrono>

#include <tazel.hpp>

#define LOOP extern "C" __attribute__((noinline))

// ---- a box walk: boxes of a u32 size (the 8-byte header included), a u32
// type and a body of two u32, the way an ISO-BMFF walker reads them; the
// body through the parent handle in C, and through a view or a sub-reader
// in C++
LOOP uint64_t boxes_c(const uint8_t *p, size_t n) {
    tazel_reader *r = tazel_open(p, n, TAZEL_BIG_ENDIAN);
    if (r == NULL) return 0;
    uint64_t sum = 0;
    uint32_t size, type, a, b;
    while (tazel_u32(r, &size) == TAZEL_OK && tazel_u32(r, &type) == TAZEL_OK) {
        if (size < 16 || tazel_u32(r, &a) != TAZEL_OK || tazel_u32(r, &b) != TAZEL_OK ||
            tazel_skip(r, size - 16) != TAZEL_OK)
            break;
        sum += type ^ a ^ b;
    }
    tazel_close(r);
    return sum;
}
LOOP uint64_t boxes_by_view(const uint8_t *p, size_t n) {
    auto r = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!r) return 0;
    uint64_t sum = 0;
    uint32_t size, type, a, b;
    while (r->read_into(size, type) == TAZEL_OK) {
        auto body = size < 8 ? tazel::result<tazel::bytes_view>::fail(TAZEL_RANGE) : r->view(size - 8);
        if (!body || tazel_load_u32(body->data(), body->size(), TAZEL_BIG_ENDIAN, &a) != TAZEL_OK ||
            tazel_load_u32(body->data() + 4, body->size() - 4, TAZEL_BIG_ENDIAN, &b) != TAZEL_OK)
            break;
        sum += type ^ a ^ b;
    }
    return sum;
}
LOOP uint64_t boxes_by_sub_reader(const uint8_t *p, size_t n) {
    auto r = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!r) return 0;
    uint64_t sum = 0;
    uint32_t size, type, a, b;
    while (r->read_into(size, type) == TAZEL_OK) {
        auto body = size < 8 ? tazel::result<tazel::reader>::fail(TAZEL_RANGE) : r->sub_reader(size - 8);
        if (!body || body->read_into(a, b) != TAZEL_OK) break;
        sum += type ^ a ^ b;
    }
    return sum;
}
namespace {

using Loop = uint64_t (*)(const uint8_t *, size_t);
Loop volatile box_walks[] = {boxes_c, boxes_by_view, boxes_by_sub_reader};

// The best of 7 walks over the boxes, in ms.
double best_ms(Loop f, const uint8_t *p, size_t n, uint64_t *sink) {
    double best = 1e30;
    for (int rep = 0; rep < 7; ++rep) {
        auto t0 = std::chrono::steady_clock::now();
        *sink += f(p, n);
        auto t1 = std::chrono::steady_clock::now();
        double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        if (ms < best) best = ms;
    }
    return best;
}

}  // namespace

int main() {
    // A million boxes of 16 bytes.
    volatile size_t box_count = 1000000;
    const size_t boxes = box_count, box_bytes = boxes * 16;
    uint8_t *walk = static_cast<uint8_t *>(malloc(box_bytes));
    if (walk == NULL) return 1;
    for (size_t i = 0; i < boxes; ++i) {
        uint8_t *box = walk + i * 16;
        const uint32_t fields[4] = {16, uint32_t(0x6D6F6F76u + i), uint32_t(i * 2654435761u), uint32_t(i)};
        for (size_t f = 0; f < 4; ++f) (void)tazel_store_u32(box + 4 * f, 4, TAZEL_BIG_ENDIAN, fields[f]);
    }
    uint64_t sink = 0;
    for (Loop f : box_walks)
        if (f(walk, box_bytes) != box_walks[0](walk, box_bytes)) {
            puts("the box walks disagree");
            return 1;
        }
    printf("a walk over %zu boxes, ms (best of 7):\n", boxes);
    printf("  C, the body through the parent handle %7.2f\n", best_ms(box_walks[0], walk, box_bytes, &sink));
    printf("  view(n) + two loads                   %7.2f\n", best_ms(box_walks[1], walk, box_bytes, &sink));
    printf("  sub_reader(n) + read_into             %7.2f\n", best_ms(box_walks[2], walk, box_bytes, &sink));
    free(walk);
    return sink == 42;  // keeps the sums alive
}
