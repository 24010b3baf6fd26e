/* SPDX-License-Identifier: MIT */
/* The whole of <string.h> the library may use; see stdlib.h. */
#ifndef TAZEL_ANDROID_SYSROOT_STRING_H
#define TAZEL_ANDROID_SYSROOT_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void *memcpy(void *dst, const void *src, size_t n);

#ifdef __cplusplus
}
#endif

#endif
