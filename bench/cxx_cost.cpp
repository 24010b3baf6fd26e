// SPDX-License-Identifier: MIT
// tazel.hpp at no cost: each loop written with the C calls and with the C++
// face, and the price of a sub-reader beside a view, timed.
// bench/cxx-cost.sh builds this file into one program three times over:
// with clang ThinLTO against the TAZEL_LTO archive (the C loops, their C++
// twins and main), and the twins alone at plain -O2 without LTO by g++ and
// by clang (CXX_COST_FACE=gcc or clang, which names them cxx_*_gcc and
// cxx_*_clang): the face runs the engine in place and needs no LTO.
// `cxx_cost count` runs each loop once for callgrind, a dump apiece named
// loop/form with its values (the script sets the twins against the C loop).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include <tazel.hpp>

#if !defined(CXX_COST_FACE) && __has_include(<valgrind/callgrind.h>)
#  include <valgrind/callgrind.h>
#  define CXX_COST_CAN_COUNT 1
#endif

#define LOOP extern "C" __attribute__((noinline))

#if defined(CXX_COST_FACE)
#  define TWIN(name) TWIN_NAME(name, CXX_COST_FACE)
#  define TWIN_NAME(name, face) TWIN_PASTE(name, face)
#  define TWIN_PASTE(name, face) name##_##face
#else
#  define TWIN(name) name
#endif

// ---- a loop of u32 reads
LOOP uint64_t TWIN(cxx_read_u32)(const uint8_t *p, size_t n) {
    auto r = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!r) return 0;
    uint64_t sum = 0;
    while (auto v = r->read<uint32_t>()) sum += *v;
    return sum;
}

// ---- a loop of 10-byte records: u16, i32, i32
LOOP int64_t TWIN(cxx_read_into)(const uint8_t *p, size_t n) {
    auto r = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!r) return 0;
    int64_t sum = 0;
    uint16_t id;
    int32_t x, y;
    while (r->read_into(id, x, y) == TAZEL_OK) sum += id + int64_t(x) - y;
    return sum;
}

// ---- a loop of 3-byte views
LOOP uint64_t TWIN(cxx_view)(const uint8_t *p, size_t n) {
    auto r = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!r) return 0;
    uint64_t sum = 0;
    while (auto v = r->view(3)) sum += (*v)[0] + (*v)[2];
    return sum;
}

// ---- records of a u8 length and a body of two u32: through a view and
// two loads, or through a sub-reader
LOOP uint64_t TWIN(records_by_view)(const uint8_t *p, size_t n) {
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
LOOP uint64_t TWIN(records_by_sub_reader)(const uint8_t *p, size_t n) {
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

#if !defined(CXX_COST_FACE)

// ---- the C loops the twins are set against
LOOP uint64_t c_read_u32(const uint8_t *p, size_t n) {
    tazel_reader *r = tazel_open(p, n, TAZEL_BIG_ENDIAN);
    if (r == NULL) return 0;
    uint64_t sum = 0;
    uint32_t v;
    while (tazel_u32(r, &v) == TAZEL_OK) sum += v;
    tazel_close(r);
    return sum;
}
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

#if defined(CXX_COST_PLAIN)
#  define PLAIN_FORMS(face)                                        \
      LOOP uint64_t cxx_read_u32_##face(const uint8_t *, size_t);  \
      LOOP int64_t cxx_read_into_##face(const uint8_t *, size_t);  \
      LOOP uint64_t cxx_view_##face(const uint8_t *, size_t);      \
      LOOP uint64_t records_by_view_##face(const uint8_t *, size_t); \
      LOOP uint64_t records_by_sub_reader_##face(const uint8_t *, size_t);
PLAIN_FORMS(gcc)
PLAIN_FORMS(clang)
#endif

// The twins of main's own object: built with LTO where the plain ones join
// it (bench/cxx-cost.sh), or however the including build builds them.
#if defined(CXX_COST_PLAIN)
#  define CXX_COST_MAIN_FORM "LTO"
#else
#  define CXX_COST_MAIN_FORM "this build"
#endif

namespace {

using Loop = uint64_t (*)(const uint8_t *, size_t);
using SignedLoop = int64_t (*)(const uint8_t *, size_t);
struct Form {
    const char *name;
    Loop read_u32, view, by_view, by_sub_reader;
    SignedLoop read_into;
};
// Called through these volatile tables, so that no loop is specialised for
// main's one buffer (its size would fold into the loop).
volatile Form forms[] = {
    {CXX_COST_MAIN_FORM, cxx_read_u32, cxx_view, records_by_view, records_by_sub_reader, cxx_read_into},
#if defined(CXX_COST_PLAIN)
    {"g++ -O2", cxx_read_u32_gcc, cxx_view_gcc, records_by_view_gcc, records_by_sub_reader_gcc, cxx_read_into_gcc},
    {"clang -O2", cxx_read_u32_clang, cxx_view_clang, records_by_view_clang, records_by_sub_reader_clang,
     cxx_read_into_clang},
#endif
};
Loop volatile c_read_u32_loop = c_read_u32, c_view_loop = c_view;
SignedLoop volatile c_read_into_loop = c_read_into;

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

int main(int argc, char **argv) {
    volatile size_t count = 4096;
    const size_t records = count, n = records * 9;
    uint8_t *data = static_cast<uint8_t *>(malloc(n));
    if (data == NULL) return 1;
    for (size_t i = 0; i < records; ++i) {
        data[i * 9] = 8;
        for (int k = 1; k < 9; ++k) data[i * 9 + size_t(k)] = uint8_t(i * 31 + size_t(k));
    }
    uint64_t sink = 0;
    // The twins agree with the C loops before anything is timed.
    for (volatile Form &form : forms) {
        const uint64_t records_sum = forms[0].by_view(data, n);
        if (c_read_u32_loop(data, n) != form.read_u32(data, n) ||
            c_read_into_loop(data, n) != form.read_into(data, n) || c_view_loop(data, n) != form.view(data, n) ||
            records_sum != form.by_view(data, n) || records_sum != form.by_sub_reader(data, n)) {
            printf("the C and C++ loops disagree (%s)\n", form.name);
            return 1;
        }
    }
    if (argc > 1 && strcmp(argv[1], "count") == 0) {
#if defined(CXX_COST_CAN_COUNT)
        // Each loop once: the C loop, then its twin in each form.
        const struct {
            const char *name;
            size_t values;
        } loops[] = {{"read_u32", n / 4}, {"read_into", n / 10}, {"view", n / 3}};
        for (size_t l = 0; l < 3; ++l)
            for (size_t f = 0; f <= sizeof forms / sizeof forms[0]; ++f) {
                char name[64];
                (void)snprintf(name, sizeof name, "%s/%s", loops[l].name, f == 0 ? "C" : forms[f - 1].name);
                CALLGRIND_ZERO_STATS;
                if (l == 0) sink += f == 0 ? c_read_u32_loop(data, n) : forms[f - 1].read_u32(data, n);
                if (l == 1) sink += uint64_t(f == 0 ? c_read_into_loop(data, n) : forms[f - 1].read_into(data, n));
                if (l == 2) sink += f == 0 ? c_view_loop(data, n) : forms[f - 1].view(data, n);
                CALLGRIND_DUMP_STATS_AT(name);
                printf("%s|%zu\n", name, loops[l].values);
            }
        free(data);
        return sink == 42;
#else
        puts("count needs valgrind/callgrind.h at build time");
        return 2;
#endif
    }
    printf("records of 8 bytes, ns per record (best of 7 x 20 passes over %zu):\n", records);
    printf("  %-12s %18s %26s\n", "the face", "view(n) + two loads", "sub_reader(n) + read_into");
    for (volatile Form &form : forms)
        printf("  %-12s %18.2f %26.2f\n", form.name, ns_per(form.by_view, data, n, records, &sink),
               ns_per(form.by_sub_reader, data, n, records, &sink));
    free(data);
    return sink == 42;  // keeps the sums alive
}

#endif  // !CXX_COST_FACE
