/* SPDX-License-Identifier: MIT */
/* Loads two shared libraries that embed the same tazel archive (embed.c),
 * the first RTLD_GLOBAL, the second RTLD_LOCAL, and asks each where its
 * tazel_u32 is.  Where tazel's functions are exported, the first definition
 * in the global scope wins: the second library runs the first one's copy.
 * Where they are hidden, each reaches its own.
 *
 * Built with EMBED_OWN_COPY, the program links the archive too, with its
 * symbols exported (-rdynamic, as a program that loads plugins is linked):
 * its copy comes first in the global scope, ahead of both libraries'.
 *
 *   embed_driver LIB_A LIB_B
 * Exit status: 0 when each reaches its own copy, 3 when one reaches
 * another's, 1 on any other failure. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <tazel.h>

typedef tazel_status (*embed_u32_fn)(tazel_reader *r, uint32_t *out);
typedef int32_t (*embed_checksum_fn)(const uint8_t *data, size_t size, embed_u32_fn *u32_seen);

static const uint8_t data[8] = {0x12, 0x34, 0x56, 0x78, 0x01, 0x02, 0x03, 0x04};

/* Prints where FN, seen from the object holding ENTRY, lies; 1 if in that
 * object itself, 0 if elsewhere, -1 if dladdr knows neither. */
static int report(const char *who, const void *entry, embed_u32_fn fn) {
    Dl_info own, seen;
    const char *name = strrchr(who, '/') != NULL ? strrchr(who, '/') + 1 : who;
    const char *in;
    if (dladdr(entry, &own) == 0 || dladdr((const void *)fn, &seen) == 0) return -1;
    in = strrchr(seen.dli_fname, '/') != NULL ? strrchr(seen.dli_fname, '/') + 1 : seen.dli_fname;
    printf("%s: tazel_u32 at %p, in %s\n", name, (const void *)fn, in);
    return own.dli_fbase == seen.dli_fbase;
}

int main(int argc, char **argv) {
    static const int modes[2] = {RTLD_NOW | RTLD_GLOBAL, RTLD_NOW | RTLD_LOCAL};
    embed_u32_fn seen[2];
    void *entry[2];
    int own = 1, i, k;
    if (argc != 3) {
        fprintf(stderr, "usage: embed_driver LIB_A LIB_B\n");
        return 1;
    }
#ifdef EMBED_OWN_COPY
    {
        uint32_t first = 0;
        tazel_reader *r = tazel_open(data, sizeof data, TAZEL_BIG_ENDIAN);
        if (r == NULL || tazel_u32(r, &first) != TAZEL_OK || first != 0x12345678) return 1;
        tazel_close(r);
        if ((k = report(argv[0], (const void *)main, tazel_u32)) < 0) return 1;
        own &= k;
    }
#endif
    for (i = 0; i < 2; ++i) {
        void *lib = dlopen(argv[1 + i], modes[i]);
        embed_checksum_fn checksum;
        if (lib == NULL) {
            fprintf(stderr, "embed_driver: %s\n", dlerror());
            return 1;
        }
        entry[i] = dlsym(lib, "Java_org_tazel_embed_Native_checksum");
        if (entry[i] == NULL) {
            fprintf(stderr, "embed_driver: %s\n", dlerror());
            return 1;
        }
        memcpy(&checksum, &entry[i], sizeof checksum);
        if (checksum(data, sizeof data, &seen[i]) != (0x12345678 ^ 0x01020304)) {
            fprintf(stderr, "embed_driver: %s read the wrong checksum\n", argv[1 + i]);
            return 1;
        }
        if ((k = report(argv[1 + i], entry[i], seen[i])) < 0) return 1;
        own &= k;
    }
    if (own) {
        printf("each reaches its own tazel: ok\n");
        return 0;
    }
    printf("one reaches another's tazel: interposed\n");
    return 3;
}
