/* SPDX-License-Identifier: MIT */
/* The native half of an app: one exported function over tazel, the shape a
 * JNI entry point has (without jni.h, which only the NDK provides). */
#include <stddef.h>
#include <stdint.h>

#include <tazel.h>

__attribute__((visibility("default"))) int32_t aar_consumer_checksum(const uint8_t *data, size_t size);

int32_t aar_consumer_checksum(const uint8_t *data, size_t size) {
    tazel_reader *r = tazel_open(data, size, TAZEL_LITTLE_ENDIAN);
    uint32_t word = 0, sum = 0;
    if (r == NULL) return -1;
    while (tazel_u32(r, &word) == TAZEL_OK) sum ^= word;
    tazel_close(r);
    return (int32_t)(sum & 0x7FFFFFFF);
}
