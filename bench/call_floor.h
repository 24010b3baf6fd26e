/* SPDX-License-Identifier: MIT */
/* The cost of a call as a user pays it: an exported, handle-based,
 * status-recording u32 read and u32 append in a shared library of its own,
 * with nothing but a null test, a bound test, the load or store with its
 * byte swap, the advance and the record. */
#ifndef TAZEL_BENCH_CALL_FLOOR_H
#define TAZEL_BENCH_CALL_FLOOR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct floor_reader {
    const uint8_t *data;
    size_t size;
    size_t pos;
    int big_endian;
    int last;
} floor_reader;

typedef struct floor_writer {
    uint8_t *data;
    size_t len;
    size_t cap;
    int big_endian;
    int last;
} floor_writer;

int floor_read_u32(floor_reader *r, uint32_t *out);
int floor_append_u32(floor_writer *w, uint32_t value);

#ifdef __cplusplus
}
#endif

#endif
