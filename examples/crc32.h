/* SPDX-License-Identifier: MIT */
/* CRC-32 as PNG uses it (ISO-HDLC: reflected polynomial 0xEDB88320). */
#ifndef TAZEL_EXAMPLE_CRC32_H
#define TAZEL_EXAMPLE_CRC32_H

#include <stddef.h>
#include <stdint.h>

typedef struct crc32_table {
    uint32_t entry[256];
} crc32_table;

static void crc32_init(crc32_table *t) {
    uint32_t n, k, c;
    for (n = 0; n < 256; ++n) {
        c = n;
        for (k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t->entry[n] = c;
    }
}

/* Continues a CRC: start with crc = 0. */
static uint32_t crc32_update(const crc32_table *t, uint32_t crc, const uint8_t *p, size_t n) {
    size_t i;
    crc = ~crc;
    for (i = 0; i < n; ++i) crc = t->entry[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

#endif
