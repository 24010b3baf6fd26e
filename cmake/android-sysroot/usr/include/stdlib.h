/* SPDX-License-Identifier: MIT */
/* The whole of <stdlib.h> the library may use.  The NDK-free Android build
 * (cmake/toolchains/android.cmake) compiles against this sysroot, so any
 * other libc call fails to compile there rather than slipping into the ABI. */
#ifndef TAZEL_ANDROID_SYSROOT_STDLIB_H
#define TAZEL_ANDROID_SYSROOT_STDLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void *calloc(size_t count, size_t size);
void *malloc(size_t size);
void *realloc(void *p, size_t size);
void free(void *p);

#ifdef __cplusplus
}
#endif

#endif
