/* SPDX-License-Identifier: MIT */
/* Built against the arm64-v8a libtazel.so of the AAR and run under
 * qemu-aarch64: a record written, then read back. */
#include <stdio.h>
#include <string.h>

#include <tazel.h>

int main(void) {
    tazel_writer *w = tazelw_open(0, TAZEL_BIG_ENDIAN);
    tazel_reader *r;
    uint32_t magic = 0;
    uint64_t count = 0;
    char name[16];
    size_t name_len = 0, i;
    int ok;
    if (w == NULL) return 1;
    ok = tazelw_u32(w, 0x545A4C31) == TAZEL_OK && tazelw_leb128(w, 300) == TAZEL_OK &&
         tazelw_string_u32(w, "android", 7) == TAZEL_OK;
    printf("tazel %s, arm64-v8a library from the AAR: wrote %zu bytes:", TAZEL_VERSION_STRING,
           tazelw_len(w));
    for (i = 0; i < tazelw_len(w); ++i) printf(" %02X", tazelw_data(w)[i]);
    printf("\n");
    r = tazel_open(tazelw_data(w), tazelw_len(w), TAZEL_BIG_ENDIAN);
    ok = ok && r != NULL && tazel_u32(r, &magic) == TAZEL_OK && tazel_leb128(r, &count, 10) == TAZEL_OK &&
         tazel_string_u32(r, name, sizeof name, sizeof name - 1, &name_len) == TAZEL_OK;
    if (ok) printf("read back: magic 0x%08X, count %llu, name \"%s\"\n", (unsigned)magic,
                   (unsigned long long)count, name);
    ok = ok && magic == 0x545A4C31 && count == 300 && name_len == 7 && strcmp(name, "android") == 0 &&
         strcmp(tazel_strerror(tazel_u8(r, (uint8_t *)&magic)), "eof") == 0;
    printf("past the end: %s\n", tazel_strerror(tazel_last_error(r)));
    tazel_close(r);
    tazelw_close(w);
    printf("aar program: %s\n", ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
