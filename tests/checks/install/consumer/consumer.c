/* SPDX-License-Identifier: MIT */
/* A program built against an installed tazel, as a user would build it. */
#include <stdio.h>
#include <string.h>

#include <tazel.h>

int main(void) {
    tazel_writer *w = tazelw_open(0, TAZEL_BIG_ENDIAN);
    tazel_reader *r;
    uint32_t v = 0;
    int ok;
    if (w == NULL || tazelw_u32(w, 0xC0FFEE) != TAZEL_OK) return 1;
    r = tazel_open(tazelw_data(w), tazelw_len(w), TAZEL_BIG_ENDIAN);
    ok = r != NULL && tazel_u32(r, &v) == TAZEL_OK && v == 0xC0FFEE &&
         strcmp(tazel_strerror(tazel_u8(r, (uint8_t *)&v)), "eof") == 0;
    tazel_close(r);
    tazelw_close(w);
    printf("consumer: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
