/* SPDX-License-Identifier: MIT */
/* Link-time stand-in for Bionic's libc.so (SONAME libc.so): the functions
 * the library may import and nothing else, so that its link with
 * --no-undefined fails on any other import.  Never loaded: the bodies only
 * have to exist. */
#include <stdlib.h>
#include <string.h>

void *calloc(size_t count, size_t size) { (void)count; (void)size; return NULL; }
void *malloc(size_t size) { (void)size; return NULL; }
void *realloc(void *p, size_t size) { (void)p; (void)size; return NULL; }
void free(void *p) { (void)p; }
void *memcpy(void *dst, const void *src, size_t n) { (void)src; (void)n; return dst; }

#if defined(__arm__)
/* The ARM run-time ABI's names for memcpy, which clang calls on 32-bit ARM
 * and Bionic exports. */
void __aeabi_memcpy(void *dst, const void *src, size_t n);
void __aeabi_memcpy4(void *dst, const void *src, size_t n);
void __aeabi_memcpy8(void *dst, const void *src, size_t n);
void __aeabi_memcpy(void *dst, const void *src, size_t n) { (void)dst; (void)src; (void)n; }
void __aeabi_memcpy4(void *dst, const void *src, size_t n) { (void)dst; (void)src; (void)n; }
void __aeabi_memcpy8(void *dst, const void *src, size_t n) { (void)dst; (void)src; (void)n; }
#endif
