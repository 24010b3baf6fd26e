// SPDX-License-Identifier: MIT
// A walk over a million boxes, as an ISO-BMFF walker reads them, in C and
// through tazel.hpp: the C walk's calls one for one, and the face's two
// ways into a body, a view and a sub-reader (a reader on the stack over the
// body).  Boxes of 16 bytes, as the walk has always timed, and of 20 (4
// bytes of padding): over the first the C walk's skip(size - 16) is
// skip(0), whose cursor does not wait for the box's size to load, so the
// next box's reads start at once; a walk that moves by the loaded size (a
// view or a sub-reader of size - 8 bytes, or a skip of 4) waits for that
// load on every box.  A program of its own, so that its loops leave the
// inlining of bench/cxx_cost.cpp's as they are.
// bench/cxx-cost.sh builds it as that file is built: with clang ThinLTO
// against the LTO archive (C, the face's forms, main), plus the face's
// forms alone at plain -O2 by g++ and clang (BOX_WALK_FACE=gcc or clang);
// and once by g++ against the shared library.  `cxx_box_walk count` walks
// each form once for callgrind (the script counts the instructions).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include <tazel.hpp>

#if !defined(BOX_WALK_FACE) && __has_include(<valgrind/callgrind.h>)
#  include <valgrind/callgrind.h>
#  define BOX_WALK_CAN_COUNT 1
#endif

#define LOOP extern "C" __attribute__((noinline))

#if defined(BOX_WALK_FACE)
#  define FORM(name) FORM_NAME(name, BOX_WALK_FACE)
#  define FORM_NAME(name, face) FORM_PASTE(name, face)
#  define FORM_PASTE(name, face) name##_##face
#else
#  define FORM(name) name
#endif

// ---- boxes of a u32 size (the 8-byte header included), a u32 type and a
// body of two u32 and any padding: the body through the parent handle in C
// and in its C++ twin, and through a view or a sub-reader in C++
LOOP uint64_t FORM(boxes_by_reader)(const uint8_t *p, size_t n) {
    auto r = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!r) return 0;
    uint64_t sum = 0;
    uint32_t size, type, a, b;
    while (r->read_into(size, type) == TAZEL_OK) {
        if (size < 16 || r->read_into(a, b) != TAZEL_OK || r->skip(size - 16) != TAZEL_OK) break;
        sum += type ^ a ^ b;
    }
    return sum;
}
LOOP uint64_t FORM(boxes_by_view)(const uint8_t *p, size_t n) {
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
LOOP uint64_t FORM(boxes_by_sub_reader)(const uint8_t *p, size_t n) {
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

#if !defined(BOX_WALK_FACE)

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

#if defined(BOX_WALK_PLAIN)
#  define PLAIN_FORMS(face)                                        \
      LOOP uint64_t boxes_by_reader_##face(const uint8_t *, size_t); \
      LOOP uint64_t boxes_by_view_##face(const uint8_t *, size_t);   \
      LOOP uint64_t boxes_by_sub_reader_##face(const uint8_t *, size_t);
PLAIN_FORMS(gcc)
PLAIN_FORMS(clang)
#endif

namespace {

using Loop = uint64_t (*)(const uint8_t *, size_t);
struct Walk {
    const char *name;
    Loop f;
};
// Called through this volatile table, so that no walk is specialised for
// main's one buffer.
volatile Walk walks[] = {
    {"C, the body through the parent handle", boxes_c},
    {"C++, the same calls", boxes_by_reader},
    {"view(n) + two tazel_load_u32", boxes_by_view},
    {"sub_reader(n) + read_into", boxes_by_sub_reader},
#if defined(BOX_WALK_PLAIN)
    {"C++, the same calls, g++ -O2", boxes_by_reader_gcc},
    {"view(n) + two tazel_load_u32, g++ -O2", boxes_by_view_gcc},
    {"sub_reader(n) + read_into, g++ -O2", boxes_by_sub_reader_gcc},
    {"C++, the same calls, clang -O2", boxes_by_reader_clang},
    {"view(n) + two tazel_load_u32, clang -O2", boxes_by_view_clang},
    {"sub_reader(n) + read_into, clang -O2", boxes_by_sub_reader_clang},
#endif
};

constexpr size_t walk_count = sizeof walks / sizeof walks[0];

// The best of 15 walks of each form over the boxes, in ms, the forms taken
// in turn within each round so that a change of load falls on all alike.
void best_ms(const uint8_t *p, size_t n, double *best, uint64_t *sink) {
    for (size_t i = 0; i < walk_count; ++i) best[i] = 1e30;
    for (int rep = 0; rep < 15; ++rep)
        for (size_t i = 0; i < walk_count; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            *sink += walks[i].f(p, n);
            auto t1 = std::chrono::steady_clock::now();
            const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
            if (ms < best[i]) best[i] = ms;
        }
}

// A million boxes of box_bytes each: 16, or more with padding.
uint8_t *make_boxes(size_t boxes, uint32_t box_bytes) {
    uint8_t *walk = static_cast<uint8_t *>(calloc(boxes, box_bytes));
    if (walk == NULL) return NULL;
    for (size_t i = 0; i < boxes; ++i) {
        uint8_t *box = walk + i * box_bytes;
        const uint32_t fields[4] = {box_bytes, uint32_t(0x6D6F6F76u + i), uint32_t(i * 2654435761u), uint32_t(i)};
        for (size_t f = 0; f < 4; ++f) (void)tazel_store_u32(box + 4 * f, 4, TAZEL_BIG_ENDIAN, fields[f]);
    }
    return walk;
}

}  // namespace

int main(int argc, char **argv) {
    volatile size_t box_count = 1000000;
    const size_t boxes = box_count;
    constexpr uint32_t sizes[2] = {16, 20};
    uint8_t *walk[2] = {make_boxes(boxes, sizes[0]), make_boxes(boxes, sizes[1])};
    if (walk[0] == NULL || walk[1] == NULL) return 1;
    uint64_t sink = 0;
    for (int k = 0; k < 2; ++k)
        for (volatile Walk &w : walks)
            if (w.f(walk[k], boxes * sizes[k]) != walks[0].f(walk[k], boxes * sizes[k])) {
                printf("the box walks disagree (%s)\n", w.name);
                return 1;
            }
    if (argc > 1 && strcmp(argv[1], "count") == 0) {
        // One walk of each form over each size, a callgrind dump apiece
        // named by the form's index and the size.
#if defined(BOX_WALK_CAN_COUNT)
        for (size_t i = 0; i < walk_count; ++i)
            for (int k = 0; k < 2; ++k) {
                char name[32];
                (void)snprintf(name, sizeof name, "walk%zu-%u", i, unsigned(sizes[k]));
                CALLGRIND_ZERO_STATS;
                sink += walks[i].f(walk[k], boxes * sizes[k]);
                CALLGRIND_DUMP_STATS_AT(name);
                printf("%s %s\n", name, walks[i].name);
            }
#else
        puts("count needs valgrind/callgrind.h at build time");
        return 2;
#endif
    } else {
        double best[2][walk_count];
        for (int k = 0; k < 2; ++k) best_ms(walk[k], boxes * sizes[k], best[k], &sink);
        printf("a walk over %zu boxes, ms (best of 15), and the ratio to the C walk:\n", boxes);
        printf("  %-40s %16s %16s\n", "", "boxes of 16 B", "boxes of 20 B");
        for (size_t i = 0; i < walk_count; ++i)
            printf("  %-40s %8.2f %6.2f  %8.2f %6.2f\n", walks[i].name, best[0][i], best[0][i] / best[0][0], best[1][i],
                   best[1][i] / best[1][0]);
    }
    free(walk[0]);
    free(walk[1]);
    return sink == 42;  // keeps the sums alive
}

#endif  // !BOX_WALK_FACE
