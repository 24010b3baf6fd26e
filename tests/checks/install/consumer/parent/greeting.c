/* SPDX-License-Identifier: MIT */
/* The parent's own library; it uses tazel privately. */
#include "greeting.h"

#include <tazel.h>

int greeting_roundtrip(void) {
    tazel_writer *w = tazelw_open(0, TAZEL_LITTLE_ENDIAN);
    tazel_reader *r;
    uint64_t v = 0;
    int ok;
    if (w == NULL || tazelw_leb128(w, 300) != TAZEL_OK) {
        tazelw_close(w);
        return 0;
    }
    r = tazel_open(tazelw_data(w), tazelw_len(w), TAZEL_LITTLE_ENDIAN);
    ok = tazel_leb128(r, &v, 10) == TAZEL_OK && v == 300 && tazelw_len(w) == 2;
    tazel_close(r);
    tazelw_close(w);
    return ok;
}
