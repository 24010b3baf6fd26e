/* SPDX-License-Identifier: MIT */
/* A program's fault that only an instrumented tazel shows: the reader borrows
 * bytes that are freed before it reads them, so the read happens inside
 * tazel's code (README.md, "Debugging your program"). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tazel.h>

int main(void) {
    uint8_t *bytes = malloc(4);
    tazel_reader *r;
    uint32_t v = 0;

    if (bytes == NULL) return 1;
    memcpy(bytes, "\0\0\0\7", 4);
    r = tazel_open(bytes, 4, TAZEL_BIG_ENDIAN);
    free(bytes);                                  /* too soon: r still reads them */
    if (r != NULL && tazel_u32(r, &v) == TAZEL_OK)
        printf("%u\n", (unsigned)v);
    tazel_close(r);
    return 0;
}
