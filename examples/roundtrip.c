/* SPDX-License-Identifier: MIT */
/*
 * roundtrip: write a small record with tazel's writer, print its bytes, and
 * read every field back with the reader.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tazel.h"

#define CHECK(call)                                                            \
    do {                                                                       \
        tazel_status check_status_ = (call);                                   \
        if (check_status_ != TAZEL_OK) {                                       \
            (void)fprintf(stderr, "%s:%d: %s: %s\n", __FILE__, __LINE__,       \
                    #call, tazel_strerror(check_status_));                     \
            exit(1);                                                           \
        }                                                                      \
    } while (0)

static const uint64_t varints[] = {0, 127, 128, 300, UINT64_MAX};

static size_t write_record(uint8_t *out, size_t room) {
    tazel_writer *w = tazelw_open(0, TAZEL_BIG_ENDIAN);
    size_t i, len;
    if (w == NULL) {
        (void)fprintf(stderr, "out of memory\n");
        exit(1);
    }
    CHECK(tazelw_bytes(w, "TZL1", 4));           /* magic tag */
    CHECK(tazelw_u8(w, 0xA5));
    CHECK(tazelw_u16(w, 0x1234));                /* big-endian */
    CHECK(tazelw_u32(w, 0xDEADBEEF));
    CHECK(tazelw_u64(w, 0x0102030405060708u));
    CHECK(tazelw_set_endian(w, TAZEL_LITTLE_ENDIAN));
    CHECK(tazelw_u16(w, 0x1234));                /* little-endian from here */
    CHECK(tazelw_i32(w, -42));
    CHECK(tazelw_i64(w, -1234567890123));
    CHECK(tazelw_f32(w, 1.5f));
    CHECK(tazelw_f64(w, -0.0));
    for (i = 0; i < sizeof varints / sizeof varints[0]; ++i) CHECK(tazelw_leb128(w, varints[i]));
    CHECK(tazelw_string_u32(w, "hello", 5));
    CHECK(tazelw_bytes(w, "\x00\xFF\x7F", 3));   /* raw run */

    len = tazelw_len(w);
    if (len > room) {
        (void)fprintf(stderr, "record too long\n");
        exit(1);
    }
    memcpy(out, tazelw_data(w), len);            /* the buffer goes with the writer */
    tazelw_close(w);
    return len;
}

static void print_hex(const uint8_t *p, size_t n) {
    size_t i;
    printf("%zu bytes:", n);
    for (i = 0; i < n; ++i) printf("%s%02X", i % 16 == 0 ? "\n  " : " ", p[i]);
    printf("\n");
}

int main(void) {
    uint8_t record[128];
    const size_t len = write_record(record, sizeof record);
    tazel_reader *r;
    uint8_t u8;
    uint16_t u16;
    uint32_t u32;
    uint64_t u64, bits;
    int32_t i32;
    int64_t i64;
    float f32;
    double f64;
    char tag[5] = {0}, text[16];
    size_t i, text_len;

    print_hex(record, len);

    r = tazel_open(record, len, TAZEL_BIG_ENDIAN);
    if (r == NULL) return 1;

    CHECK(tazel_peek_u32(r, &u32));              /* look at the tag, cursor stays */
    printf("peek u32      0x%08X\n", (unsigned)u32);
    CHECK(tazel_bits(r, 4, &bits));              /* the high nibble of 'T' */
    printf("bits 4        %u\n", (unsigned)bits);
    CHECK(tazel_bits(r, 12, &bits));             /* the rest of 'T', then 'Z' */
    printf("bits 12       0x%03X\n", (unsigned)bits);
    CHECK(tazel_seek(r, 0));
    CHECK(tazel_ascii(r, tag, 4));
    printf("tag           %s\n", tag);
    CHECK(tazel_u8(r, &u8));
    printf("u8            0x%02X\n", u8);
    CHECK(tazel_u16(r, &u16));
    printf("u16 big       0x%04X\n", u16);
    CHECK(tazel_u32(r, &u32));
    printf("u32 big       0x%08X\n", (unsigned)u32);
    CHECK(tazel_u64(r, &u64));
    printf("u64 big       0x%016llX\n", (unsigned long long)u64);
    CHECK(tazel_u16_at(r, 5, &u16));             /* absolute: the cursor is not involved */
    printf("u16 at 5      0x%04X\n", u16);
    CHECK(tazel_set_endian(r, TAZEL_LITTLE_ENDIAN));
    CHECK(tazel_u16(r, &u16));
    printf("u16 little    0x%04X\n", u16);
    CHECK(tazel_i32(r, &i32));
    printf("i32           %d\n", (int)i32);
    CHECK(tazel_i64(r, &i64));
    printf("i64           %lld\n", (long long)i64);
    CHECK(tazel_f32(r, &f32));
    printf("f32           %g\n", (double)f32);
    CHECK(tazel_f64(r, &f64));
    printf("f64           %g\n", f64);
    for (i = 0; i < sizeof varints / sizeof varints[0]; ++i) {
        CHECK(tazel_leb128(r, &u64, 10));
        printf("leb128        %llu\n", (unsigned long long)u64);
    }
    CHECK(tazel_string_u32(r, text, sizeof text, 15, &text_len));
    printf("string        \"%s\" (%zu bytes)\n", text, text_len);
    CHECK(tazel_bytes(r, tag, 3));
    printf("raw           %02X %02X %02X\n", (uint8_t)tag[0], (uint8_t)tag[1], (uint8_t)tag[2]);
    printf("remaining     %zu, next u8: %s\n", tazel_remaining(r), tazel_strerror(tazel_u8(r, &u8)));
    tazel_close(r);
    return 0;
}
