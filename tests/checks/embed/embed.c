/* SPDX-License-Identifier: MIT */
/* A shared library that embeds tazel's archive, as an app's JNI library
 * does: one exported entry point, the shape a JNI function has (without
 * jni.h), over tazel.  It also hands back tazel_u32 as this library sees
 * it, so that a program loading two of them (driver.c) can tell whether
 * each one reaches its own copy or another's. */
#include <stddef.h>
#include <stdint.h>

#include <tazel.h>

typedef tazel_status (*embed_u32_fn)(tazel_reader *r, uint32_t *out);

__attribute__((visibility("default"))) int32_t Java_org_tazel_embed_Native_checksum(
    const uint8_t *data, size_t size, embed_u32_fn *u32_seen);

int32_t Java_org_tazel_embed_Native_checksum(const uint8_t *data, size_t size, embed_u32_fn *u32_seen) {
    tazel_reader *r = tazel_open(data, size, TAZEL_BIG_ENDIAN);
    uint32_t word = 0, sum = 0;
    *u32_seen = tazel_u32;
    if (r == NULL) return -1;
    while (tazel_u32(r, &word) == TAZEL_OK) sum ^= word;
    tazel_close(r);
    return (int32_t)(sum & 0x7FFFFFFF);
}
