/* SPDX-License-Identifier: MIT */
/* A consumer's loops over every fast path, one function each (loop_*), built
 * as C and as C++ against a TAZEL_LTO archive, into an executable and into
 * a -fPIC -shared library, by tests/checks/inline/check.sh, which fails on
 * any call left into an exported fast path.
 * Each loop makes its call at two places, as a parser reads the same kind
 * of field in several: a function called from one place only is inlined
 * whatever its size.  The data keep every read on its fast path (varints of
 * one byte, strings of up to 16 bytes, no growth), and consumer_main checks
 * that. */
#include <stdio.h>
#include <stdlib.h>

#include "tazel.h"

#define CALLS 64

#if defined(__cplusplus)
#define LOOP extern "C" __attribute__((noinline))
#else
#define LOOP __attribute__((noinline))
#endif

/* Twice in a loop body: two call sites. */
#define TWICE(stmt) \
    do {            \
        stmt;       \
        stmt;       \
    } while (0)

static unsigned char data[CALLS * 24 + 64];
static volatile unsigned long long sink;
static int failures;

static void check(tazel_status s) {
    if (s != TAZEL_OK) ++failures;
}

#define READ_LOOP(fn, T)                                                              \
    LOOP void loop_##fn(tazel_reader *r) {                                            \
        T v;                                                                          \
        for (int i = 0; i < CALLS / 2; ++i) TWICE(check(fn(r, &v)); sink += (unsigned long long)v); \
    }
#define AT_LOOP(fn, T)                                                                \
    LOOP void loop_##fn(tazel_reader *r) {                                            \
        T v;                                                                          \
        for (int i = 0; i < CALLS / 2; ++i)                                           \
            TWICE(check(fn(r, (size_t)i * 3, &v)); sink += (unsigned long long)v);    \
    }
#define WRITE_LOOP(fn, T)                                                             \
    LOOP void loop_##fn(tazel_writer *w) {                                            \
        for (int i = 0; i < CALLS / 2; ++i) TWICE(check(fn(w, (T)(i * 37))));         \
    }
/* Runs and bit fields of a constant size, as a format's fields are. */
#define BYTES_LOOP(n)                                                                 \
    LOOP void loop_tazel_bytes_##n(tazel_reader *r) {                                 \
        unsigned char buf[n];                                                         \
        for (int i = 0; i < CALLS / 2; ++i) TWICE(check(tazel_bytes(r, buf, n)); sink += buf[0]); \
    }
#define BITS_LOOP(n)                                                                  \
    LOOP void loop_tazel_bits_##n(tazel_reader *r) {                                  \
        uint64_t v;                                                                   \
        for (int i = 0; i < CALLS / 2; ++i) TWICE(check(tazel_bits(r, n, &v)); sink += v); \
    }

READ_LOOP(tazel_u8, uint8_t)
READ_LOOP(tazel_i8, int8_t)
READ_LOOP(tazel_u16, uint16_t)
READ_LOOP(tazel_i16, int16_t)
READ_LOOP(tazel_u32, uint32_t)
READ_LOOP(tazel_i32, int32_t)
READ_LOOP(tazel_u64, uint64_t)
READ_LOOP(tazel_i64, int64_t)
READ_LOOP(tazel_f32, float)
READ_LOOP(tazel_f64, double)
READ_LOOP(tazel_peek_u8, uint8_t)
READ_LOOP(tazel_peek_u16, uint16_t)
READ_LOOP(tazel_peek_u32, uint32_t)
READ_LOOP(tazel_peek_u64, uint64_t)
AT_LOOP(tazel_u8_at, uint8_t)
AT_LOOP(tazel_u16_at, uint16_t)
AT_LOOP(tazel_u32_at, uint32_t)
AT_LOOP(tazel_u64_at, uint64_t)
BYTES_LOOP(5)
BYTES_LOOP(16)
BITS_LOOP(1)
BITS_LOOP(13)
BITS_LOOP(64)

/* Widths known only at run time: one for the whole loop, as a header gives
 * a sample's width, and one a field, from a table of 1 to 64 bits. */
LOOP void loop_tazel_bits_n(tazel_reader *r, int n) {
    uint64_t v;
    for (int i = 0; i < CALLS / 2; ++i) TWICE(check(tazel_bits(r, n, &v)); sink += v);
}
LOOP void loop_tazel_bits_widths(tazel_reader *r, const unsigned char *widths) {
    uint64_t v;
    for (int i = 0; i < CALLS / 2; ++i) TWICE(check(tazel_bits(r, widths[i], &v)); sink += v);
}

LOOP void loop_tazel_ascii(tazel_reader *r) {
    char buf[4];
    for (int i = 0; i < CALLS / 2; ++i) TWICE(check(tazel_ascii(r, buf, sizeof buf)); sink += (unsigned char)buf[3]);
}
LOOP void loop_tazel_skip(tazel_reader *r) {
    for (int i = 0; i < CALLS / 2; ++i) TWICE(check(tazel_skip(r, 3)));
}
LOOP void loop_tazel_seek(tazel_reader *r) {
    for (int i = 0; i < CALLS / 2; ++i) TWICE(check(tazel_seek(r, (size_t)i * 5)));
}
/* Every byte of the data is below 0x80: varints of one byte. */
LOOP void loop_tazel_leb128(tazel_reader *r) {
    uint64_t v;
    for (int i = 0; i < CALLS / 2; ++i) TWICE(check(tazel_leb128(r, &v, 10)); sink += v);
}
/* Over the strings that main lays out: 0 to 15 bytes. */
LOOP void loop_tazel_string_u32(tazel_reader *r) {
    char buf[32];
    size_t len;
    for (int i = 0; i < CALLS / 2; ++i)
        TWICE(check(tazel_string_u32(r, buf, sizeof buf, 16, &len)); sink += len + (unsigned char)buf[0]);
}

WRITE_LOOP(tazelw_u8, uint8_t)
WRITE_LOOP(tazelw_u16, uint16_t)
WRITE_LOOP(tazelw_i16, int16_t)
WRITE_LOOP(tazelw_u32, uint32_t)
WRITE_LOOP(tazelw_i32, int32_t)
WRITE_LOOP(tazelw_u64, uint64_t)
WRITE_LOOP(tazelw_i64, int64_t)
WRITE_LOOP(tazelw_f32, float)
WRITE_LOOP(tazelw_f64, double)
/* Values below 0x80: varints of one byte. */
LOOP void loop_tazelw_leb128(tazel_writer *w) {
    for (int i = 0; i < CALLS / 2; ++i) TWICE(check(tazelw_leb128(w, (uint64_t)(i & 0x7F))));
}
LOOP void loop_tazelw_bytes(tazel_writer *w, const void *src) {
    for (int i = 0; i < CALLS / 2; ++i) TWICE(check(tazelw_bytes(w, src, 16)));
}
/* Strings of 0 to 15 bytes. */
LOOP void loop_tazelw_string_u32(tazel_writer *w, const char *src) {
    for (int i = 0; i < CALLS / 2; ++i) TWICE(check(tazelw_string_u32(w, src, (size_t)i % 16)));
}

/* A fresh reader for each loop: every loop starts aligned at offset 0. */
#define RUN_READ(loop)                                                       \
    do {                                                                     \
        tazel_reader *r = tazel_open(data, sizeof data, TAZEL_BIG_ENDIAN);   \
        if (r == NULL) return 1;                                             \
        loop(r);                                                             \
        tazel_close(r);                                                      \
    } while (0)

#if defined(__cplusplus)
extern "C"
#endif
int consumer_main(int argc, char **argv) {
    (void)argc;
    (void)argv;
    for (size_t i = 0; i < sizeof data; ++i) data[i] = (unsigned char)((i * 37) & 0x7F);
    /* Strings of 0 to 15 bytes from offset 0: big-endian length prefixes. */
    for (size_t at = 0, k = 0; k < CALLS; ++k) {
        const size_t len = k % 16;
        data[at] = data[at + 1] = data[at + 2] = 0;
        data[at + 3] = (unsigned char)len;
        at += 4 + len;
    }
    RUN_READ(loop_tazel_string_u32);
    RUN_READ(loop_tazel_u8);
    RUN_READ(loop_tazel_i8);
    RUN_READ(loop_tazel_u16);
    RUN_READ(loop_tazel_i16);
    RUN_READ(loop_tazel_u32);
    RUN_READ(loop_tazel_i32);
    RUN_READ(loop_tazel_u64);
    RUN_READ(loop_tazel_i64);
    RUN_READ(loop_tazel_f32);
    RUN_READ(loop_tazel_f64);
    RUN_READ(loop_tazel_peek_u8);
    RUN_READ(loop_tazel_peek_u16);
    RUN_READ(loop_tazel_peek_u32);
    RUN_READ(loop_tazel_peek_u64);
    RUN_READ(loop_tazel_u8_at);
    RUN_READ(loop_tazel_u16_at);
    RUN_READ(loop_tazel_u32_at);
    RUN_READ(loop_tazel_u64_at);
    RUN_READ(loop_tazel_bytes_5);
    RUN_READ(loop_tazel_bytes_16);
    RUN_READ(loop_tazel_ascii);
    RUN_READ(loop_tazel_skip);
    RUN_READ(loop_tazel_seek);
    RUN_READ(loop_tazel_leb128);
    RUN_READ(loop_tazel_bits_1);
    RUN_READ(loop_tazel_bits_13);
    RUN_READ(loop_tazel_bits_64);
    static volatile int width = 11; /* unknown to the compiler */
    unsigned char widths[CALLS / 2];
    for (int i = 0; i < CALLS / 2; ++i) widths[i] = (unsigned char)(i * 29 % 64 + 1);
    {
        tazel_reader *r = tazel_open(data, sizeof data, TAZEL_BIG_ENDIAN);
        if (r == NULL) return 1;
        loop_tazel_bits_n(r, width);
        loop_tazel_bits_widths(r, widths);
        tazel_close(r);
    }

    tazel_writer *w = tazelw_open(CALLS * 256, TAZEL_LITTLE_ENDIAN); /* no growth in any loop */
    if (w == NULL) return 1;
    loop_tazelw_u8(w);
    loop_tazelw_u16(w);
    loop_tazelw_i16(w);
    loop_tazelw_u32(w);
    loop_tazelw_i32(w);
    loop_tazelw_u64(w);
    loop_tazelw_i64(w);
    loop_tazelw_f32(w);
    loop_tazelw_f64(w);
    loop_tazelw_leb128(w);
    loop_tazelw_bytes(w, data);
    loop_tazelw_string_u32(w, "fifteen bytes..");
    tazelw_close(w);
    printf("%s: %d failed calls, sink %llu\n", failures == 0 ? "ok" : "FAILED", failures, (unsigned long long)sink);
    return failures == 0 ? 0 : 1;
}

/* Built into a shared library, the program's main is shared_main.c's. */
#if !defined(INLINE_SHARED)
int main(int argc, char **argv) { return consumer_main(argc, argv); }
#endif
