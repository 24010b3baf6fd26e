/* SPDX-License-Identifier: MIT */
/*
 * Writes the PNG files that the png_info test reads, all built with the
 * writer: a small truecolour image whose IDAT is a stored (uncompressed)
 * deflate stream, copies of it cut short at many lengths, one with a bad
 * CRC, and a file that is not a PNG at all.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "crc32.h"
#include "tazel.h"

#define WIDTH 3
#define HEIGHT 2

static crc32_table crc;

static void must(tazel_status s, const char *what) {
    if (s != TAZEL_OK) {
        (void)fprintf(stderr, "png_fixture: %s: %s\n", what, tazel_strerror(s));
        exit(1);
    }
}

static void chunk(tazel_writer *png, const char *type, const uint8_t *data, uint32_t len) {
    size_t type_at;
    must(tazelw_u32(png, len), "chunk length");
    type_at = tazelw_len(png);
    must(tazelw_bytes(png, type, 4), "chunk type");
    must(tazelw_bytes(png, data, len), "chunk data");
    must(tazelw_u32(png, crc32_update(&crc, 0, tazelw_data(png) + type_at, 4 + (size_t)len)), "chunk crc");
}

static uint32_t adler32(const uint8_t *p, size_t n) {
    uint32_t a = 1, b = 0;
    size_t i;
    for (i = 0; i < n; ++i) {
        a = (a + p[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

static void save(const char *dir, const char *name, const uint8_t *p, size_t n) {
    char path[4096];
    FILE *f;
    int len = snprintf(path, sizeof path, "%s/%s", dir, name);
    if (len < 0 || (size_t)len >= sizeof path) {
        (void)fprintf(stderr, "png_fixture: %s/%s: path too long\n", dir, name);
        exit(1);
    }
    f = fopen(path, "wb");
    if (f == NULL || fwrite(p, 1, n, f) != n || fclose(f) != 0) {
        (void)fprintf(stderr, "png_fixture: cannot write %s\n", path);
        exit(1);
    }
}

int main(int argc, char **argv) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    tazel_writer *ihdr, *pixels, *zlib, *png;
    uint8_t *bytes;
    size_t len, cut;
    int x, y;
    if (argc != 2) {
        (void)fprintf(stderr, "usage: png_fixture DIR\n");
        return 2;
    }
    crc32_init(&crc);
    ihdr = tazelw_open(13, TAZEL_BIG_ENDIAN);
    pixels = tazelw_open(0, TAZEL_BIG_ENDIAN);
    zlib = tazelw_open(0, TAZEL_BIG_ENDIAN);
    png = tazelw_open(0, TAZEL_BIG_ENDIAN);
    if (!ihdr || !pixels || !zlib || !png) return 1;

    must(tazelw_u32(ihdr, WIDTH), "width");
    must(tazelw_u32(ihdr, HEIGHT), "height");
    must(tazelw_bytes(ihdr, "\x08\x02\x00\x00\x00", 5), "depth, colour type, methods");

    for (y = 0; y < HEIGHT; ++y) {
        must(tazelw_u8(pixels, 0), "filter type");  /* no filter */
        for (x = 0; x < WIDTH; ++x) {
            must(tazelw_u8(pixels, (uint8_t)(80 * x)), "red");
            must(tazelw_u8(pixels, (uint8_t)(120 * y)), "green");
            must(tazelw_u8(pixels, 200), "blue");
        }
    }
    /* zlib header, one final stored block (LEN and NLEN little-endian), Adler-32. */
    must(tazelw_bytes(zlib, "\x78\x01\x01", 3), "zlib header");
    must(tazelw_set_endian(zlib, TAZEL_LITTLE_ENDIAN), "order");
    must(tazelw_u16(zlib, (uint16_t)tazelw_len(pixels)), "LEN");
    must(tazelw_u16(zlib, (uint16_t)~tazelw_len(pixels)), "NLEN");
    must(tazelw_bytes(zlib, tazelw_data(pixels), tazelw_len(pixels)), "stored data");
    must(tazelw_set_endian(zlib, TAZEL_BIG_ENDIAN), "order");
    must(tazelw_u32(zlib, adler32(tazelw_data(pixels), tazelw_len(pixels))), "adler32");

    must(tazelw_bytes(png, signature, sizeof signature), "signature");
    chunk(png, "IHDR", tazelw_data(ihdr), (uint32_t)tazelw_len(ihdr));
    chunk(png, "tEXt", (const uint8_t *)"Comment\0tazel", 13);
    chunk(png, "IDAT", tazelw_data(zlib), (uint32_t)tazelw_len(zlib));
    chunk(png, "IEND", NULL, 0);

    bytes = tazelw_data(png);
    len = tazelw_len(png);
    save(argv[1], "good.png", bytes, len);
    for (cut = 0; cut < len; ++cut) {
        char name[64];
        (void)snprintf(name, sizeof name, "cut-%03zu.png", cut);
        save(argv[1], name, bytes, cut);
    }
    bytes[len - 13] ^= 0x01;  /* the last byte of the IDAT CRC */
    save(argv[1], "bad-crc.png", bytes, len);
    save(argv[1], "not-png.txt", (const uint8_t *)"GIF89a, or so it says\n", 22);

    tazelw_close(ihdr);
    tazelw_close(pixels);
    tazelw_close(zlib);
    tazelw_close(png);
    return 0;
}
