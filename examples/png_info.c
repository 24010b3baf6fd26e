/* SPDX-License-Identifier: MIT */
/*
 * png_info: list the chunks of a PNG file and print its header.
 *
 * The file is read into memory here; tazel only ever sees the bytes.  Every
 * field is read through the reader, so a file that is cut short or lies
 * about its lengths ends in a message and exit status 1, never a crash.
 * Exit status 2 means the file could not be read at all.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "crc32.h"
#include "tazel.h"

static const uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

static int fail(const char *path, const char *what) {
    (void)fprintf(stderr, "png_info: %s: %s\n", path, what);
    return 1;
}

static uint8_t *read_file(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    uint8_t *buf = NULL;
    size_t cap = 0, len = 0;
    if (f == NULL) return NULL;
    for (;;) {
        size_t got;
        if (len == cap) {
            uint8_t *grown;
            cap = cap ? cap * 2 : 65536;
            grown = realloc(buf, cap);
            if (grown == NULL) break;
            buf = grown;
        }
        got = fread(buf + len, 1, cap - len, f);
        len += got;
        if (got == 0) {
            if (ferror(f)) break;
            (void)fclose(f); /* read only: nothing to lose */
            *size = len;
            return buf;
        }
    }
    free(buf);
    (void)fclose(f);
    return NULL;
}

static const char *color_type_name(unsigned type) {
    switch (type) {
        case 0: return "greyscale";
        case 2: return "truecolour";
        case 3: return "indexed";
        case 4: return "greyscale with alpha";
        case 6: return "truecolour with alpha";
        default: return "invalid";
    }
}

/* The 13 bytes of IHDR, through a reader of their own. */
static int print_header(const uint8_t *data, size_t len) {
    tazel_reader *r = tazel_open(data, len, TAZEL_BIG_ENDIAN);
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, color = 0, compression = 0, filter = 0, interlace = 0;
    int ok = r != NULL && len == 13 && tazel_u32(r, &width) == TAZEL_OK && tazel_u32(r, &height) == TAZEL_OK &&
             tazel_u8(r, &depth) == TAZEL_OK && tazel_u8(r, &color) == TAZEL_OK &&
             tazel_u8(r, &compression) == TAZEL_OK && tazel_u8(r, &filter) == TAZEL_OK &&
             tazel_u8(r, &interlace) == TAZEL_OK;
    tazel_close(r);
    if (!ok) return 0;
    printf("IHDR: %u x %u, bit depth %u, colour type %u (%s), compression %u, filter %u, %s\n",
           (unsigned)width, (unsigned)height, depth, color, color_type_name(color), compression, filter,
           interlace ? "interlaced" : "not interlaced");
    return 1;
}

static int is_chunk_type(const char t[4]) {
    int i;
    for (i = 0; i < 4; ++i)
        if (!((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z'))) return 0;
    return 1;
}

static int walk(const char *path, const uint8_t *buf, size_t size) {
    tazel_reader *r = tazel_open(buf, size, TAZEL_BIG_ENDIAN);
    crc32_table crc;
    uint8_t signature[8];
    size_t chunks = 0;
    int result = 1;
    if (r == NULL) return fail(path, "out of memory");
    crc32_init(&crc);

    if (tazel_bytes(r, signature, sizeof signature) != TAZEL_OK ||
        memcmp(signature, png_signature, sizeof signature) != 0) {
        result = fail(path, "not a PNG file (bad signature)");
        goto done;
    }
    for (;;) {
        uint32_t length, stored_crc;
        char type[5] = {0};
        const size_t type_at = tazel_tell(r) + 4;
        if (tazel_remaining(r) == 0) {
            result = fail(path, "truncated: no IEND chunk");
            break;
        }
        if (tazel_u32(r, &length) != TAZEL_OK || tazel_ascii(r, type, 4) != TAZEL_OK) {
            result = fail(path, "truncated inside a chunk header");
            break;
        }
        if (length > 0x7FFFFFFFu || !is_chunk_type(type)) {
            result = fail(path, "invalid chunk header");
            break;
        }
        if (chunks == 0 && strcmp(type, "IHDR") != 0) {
            result = fail(path, "the first chunk is not IHDR");
            break;
        }
        /* The payload is skipped; its bytes stay readable in buf for the CRC. */
        if (tazel_skip(r, length) != TAZEL_OK || tazel_u32(r, &stored_crc) != TAZEL_OK) {
            (void)fprintf(stderr, "png_info: %s: truncated inside chunk %s\n", path, type);
            break;
        }
        if (crc32_update(&crc, 0, buf + type_at, 4 + (size_t)length) != stored_crc) {
            (void)fprintf(stderr, "png_info: %s: CRC mismatch in chunk %s\n", path, type);
            break;
        }
        if (strcmp(type, "IHDR") == 0 && (chunks != 0 || !print_header(buf + type_at + 4, length))) {
            result = fail(path, "invalid IHDR chunk");
            break;
        }
        printf("  %s %10u bytes at offset %zu, crc %08x ok\n", type, (unsigned)length, type_at - 4,
               (unsigned)stored_crc);
        ++chunks;
        if (strcmp(type, "IEND") == 0) {
            printf("%zu chunks, %zu bytes", chunks, size);
            if (tazel_remaining(r) != 0) printf(" (%zu bytes after IEND ignored)", tazel_remaining(r));
            printf("\n");
            result = 0;
            break;
        }
    }
done:
    tazel_close(r);
    return result;
}

int main(int argc, char **argv) {
    uint8_t *buf;
    size_t size = 0;
    int result;
    if (argc != 2) {
        (void)fprintf(stderr, "usage: png_info FILE.png\n");
        return 2;
    }
    buf = read_file(argv[1], &size);
    if (buf == NULL) {
        (void)fprintf(stderr, "png_info: %s: cannot read the file\n", argv[1]);
        return 2;
    }
    printf("%s\n", argv[1]);
    result = walk(argv[1], buf, size);
    free(buf);
    return result;
}
