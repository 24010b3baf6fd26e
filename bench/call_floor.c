/* SPDX-License-Identifier: MIT */
#include "call_floor.h"

#include <stdlib.h>
#include <string.h>

int floor_read_u32(floor_reader *r, uint32_t *out) {
    uint32_t v;
    if (r == NULL || out == NULL) return 3;
    if (r->size - r->pos < 4) return r->last = 1;
    memcpy(&v, r->data + r->pos, 4);
    if (r->big_endian) v = __builtin_bswap32(v);
    *out = v;
    r->pos += 4;
    return r->last = 0;
}

int floor_append_u32(floor_writer *w, uint32_t value) {
    if (w == NULL) return 3;
    if (w->cap - w->len < 4) {
        size_t cap = w->cap ? w->cap : 64;
        uint8_t *grown;
        while (cap - w->len < 4) cap *= 2;
        grown = realloc(w->data, cap);
        if (grown == NULL) return w->last = 5;
        w->data = grown;
        w->cap = cap;
    }
    if (w->big_endian) value = __builtin_bswap32(value);
    memcpy(w->data + w->len, &value, 4);
    w->len += 4;
    return w->last = 0;
}
