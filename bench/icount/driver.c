/* SPDX-License-Identifier: MIT */
/* Runs each counted call CALLS times between a pair of marks, so that
 * bench/icount.py can attribute every instruction executed inside a library
 * to one case.  Prints where the two libraries were loaded. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../call_floor.h"
#include "tazel.h"

#define CALLS 1000

/* The log shows this address twice per case: before its loop and after it. */
__attribute__((noinline)) void icount_mark(int c) { __asm__ volatile("" : : "r"(c) : "memory"); }

static unsigned char data[CALLS * 8 + 16];
static volatile unsigned long long sink;

static void print_base(const char *name, void *fn) {
    Dl_info info;
    if (dladdr(fn, &info) == 0) {
        (void)fprintf(stderr, "dladdr failed for %s\n", name);
        exit(1);
    }
    printf("base %s %p %s\n", name, info.dli_fbase, info.dli_fname);
}

int main(void) {
    /* A static tazel's functions are hidden, so dlsym finds none of them in
     * the driver they are linked into: there tazel's code is the driver's. */
    void *tazel = dlsym(RTLD_DEFAULT, "tazel_u32");
    print_base("tazel", tazel != NULL ? tazel : (void *)icount_mark);
    print_base("floor", dlsym(RTLD_DEFAULT, "floor_read_u32"));
    printf("mark %p\n", (void *)icount_mark);
    fflush(stdout);
    for (size_t i = 0; i < sizeof data; ++i) data[i] = (unsigned char)((i * 37) & 0x7F);
    int c = 0;
    uint32_t v32;
    uint8_t v8;
    uint64_t v64;

    static const tazel_endian orders[2] = {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN};
    for (int o = 0; o < 2; ++o) {
        tazel_reader *r = tazel_open(data, sizeof data, orders[o]);
        if (r == NULL) return 1; /* lets an inlining compiler keep the handle in registers */
        icount_mark(c++);
        for (int i = 0; i < CALLS; ++i) sink += tazel_u32(r, &v32) + v32;
        icount_mark(c++);
        tazel_close(r);
    }
    {
        tazel_reader *r = tazel_open(data, sizeof data, TAZEL_BIG_ENDIAN);
        if (r == NULL) return 1;
        icount_mark(c++);
        for (int i = 0; i < CALLS; ++i) sink += tazel_u8(r, &v8) + v8;
        icount_mark(c++);
        tazel_seek(r, 0);
        icount_mark(c++);
        for (int i = 0; i < CALLS; ++i) sink += tazel_leb128(r, &v64, 10) + v64;  /* every byte < 0x80 */
        icount_mark(c++);
        tazel_seek(r, 0);
        icount_mark(c++);
        for (int i = 0; i < CALLS; ++i) sink += tazel_bits(r, 13, &v64) + v64;
        icount_mark(c++);
        tazel_close(r);
    }
    for (int o = 0; o < 2; ++o) {
        tazel_writer *w = tazelw_open(CALLS * 16, orders[o]);  /* no growth inside the loop */
        if (w == NULL) return 1;
        icount_mark(c++);
        for (int i = 0; i < CALLS; ++i) sink += tazelw_u32(w, (uint32_t)i * 2654435761u);
        icount_mark(c++);
        tazelw_close(w);
    }
    {
        tazel_writer *w = tazelw_open(CALLS * 16, TAZEL_BIG_ENDIAN);
        if (w == NULL) return 1;
        icount_mark(c++);
        for (int i = 0; i < CALLS; ++i) sink += tazelw_leb128(w, (uint64_t)(i & 0x7F));
        icount_mark(c++);
        icount_mark(c++);
        for (int i = 0; i < CALLS; ++i) sink += tazelw_leb128(w, 300u + (uint64_t)i * 1000u);  /* 2 and 3 bytes */
        icount_mark(c++);
        tazelw_close(w);
    }
    for (int o = 0; o < 2; ++o) {
        floor_reader r = {data, sizeof data, 0, o == 0, 0};
        icount_mark(c++);
        for (int i = 0; i < CALLS; ++i) sink += floor_read_u32(&r, &v32) + v32;
        icount_mark(c++);
    }
    for (int o = 0; o < 2; ++o) {
        floor_writer w = {malloc(CALLS * 16), 0, CALLS * 16, o == 0, 0};
        icount_mark(c++);
        for (int i = 0; i < CALLS; ++i) sink += floor_append_u32(&w, (uint32_t)i * 2654435761u);
        icount_mark(c++);
        free(w.data);
    }
    printf("calls %d\n", CALLS);
    return 0;
}
