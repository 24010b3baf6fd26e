/* SPDX-License-Identifier: MIT */
/* Parsers and a writer as programs write them, for tests/checks/inline/check.sh,
 * which builds this file as C and as C++ against a TAZEL_LTO archive, into
 * an executable and into a -fPIC -shared library, and fails on any call
 * left anywhere in either into an exported fast path.  Unlike consumer.c's
 * loops these read a field once here and once there: behind error checks,
 * through wrappers that exit on an error, after loops, in a recursive walk
 * and at run-time bit widths, the call sites a compiler's static profile
 * deems cold.
 *
 *   formats [N]    builds the inputs with the writer, parses them N times
 *                  (default 1) and checks every parse against what was
 *                  written; docs/design.md counts its instructions.
 *
 * The box walker reads nested big-endian boxes (size, type, children or a
 * payload); the header parser a bit-packed stream header and frames whose
 * samples are as wide as the header says; the writer nests messages of
 * varint tags, varints, fixed fields and strings, and the reader reads
 * them back. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tazel.h"

#if defined(__cplusplus)
#define ENTRY extern "C"
#else
#define ENTRY
#endif

static void fail(const char *what) {
    fprintf(stderr, "formats: %s\n", what);
    exit(1);
}

/* Reads that exit on an error, so that a parser reads as a list of fields. */
static uint8_t need_u8(tazel_reader *r) {
    uint8_t v;
    if (tazel_u8(r, &v) != TAZEL_OK) fail("u8");
    return v;
}
static uint16_t need_u16(tazel_reader *r) {
    uint16_t v;
    if (tazel_u16(r, &v) != TAZEL_OK) fail("u16");
    return v;
}
static uint32_t need_u32(tazel_reader *r) {
    uint32_t v;
    if (tazel_u32(r, &v) != TAZEL_OK) fail("u32");
    return v;
}
static uint64_t need_u64(tazel_reader *r) {
    uint64_t v;
    if (tazel_u64(r, &v) != TAZEL_OK) fail("u64");
    return v;
}
static uint64_t need_bits(tazel_reader *r, int n) {
    uint64_t v;
    if (tazel_bits(r, n, &v) != TAZEL_OK) fail("bits");
    return v;
}
static void need(tazel_status s, const char *what) {
    if (s != TAZEL_OK) fail(what);
}

/* ---- Boxes ------------------------------------------------------------- */

static int is_type(const char *type, const char *name) { return memcmp(type, name, 4) == 0; }

static uint64_t walk(tazel_reader *r, size_t end, int depth) {
    uint64_t sum = 0;
    if (depth > 8) fail("boxes nest too deep");
    while (tazel_tell(r) < end) {
        const size_t start = tazel_tell(r);
        const uint32_t size = need_u32(r);
        char type[4];
        need(tazel_ascii(r, type, 4), "box type");
        if (size < 8 || size > end - start) fail("box size");
        sum += size;
        if (is_type(type, "moov") || is_type(type, "trak") || is_type(type, "stbl")) {
            sum += walk(r, start + size, depth + 1);
        } else if (is_type(type, "mvhd")) {
            const uint8_t version = need_u8(r);
            sum += need_bits(r, 24); /* flags */
            if (version == 1) {
                sum += need_u64(r) + need_u64(r); /* created, modified */
                sum += need_u32(r);               /* timescale */
                sum += need_u64(r);               /* duration */
            } else {
                sum += need_u32(r) + need_u32(r);
                sum += need_u32(r);
                sum += need_u32(r);
            }
            sum += need_u16(r); /* rate */
        } else if (is_type(type, "stsz")) {
            sum += need_u32(r); /* version and flags */
            const uint32_t count = need_u32(r);
            for (uint32_t i = 0; i < count; ++i) sum += need_u32(r);
        } else if (is_type(type, "stco")) {
            uint32_t count;
            if (tazel_u32(r, &count) != TAZEL_OK) fail("stco count");
            for (uint32_t i = 0; i < count; ++i) {
                uint64_t offset;
                if (tazel_u64(r, &offset) != TAZEL_OK) fail("stco entry");
                sum += offset;
            }
        }
        need(tazel_seek(r, start + size), "box end");
    }
    return sum;
}

/* ---- Bit-packed stream ------------------------------------------------- */

struct stream_info {
    unsigned channels, bits_per_sample, block;
};

static uint64_t parse_stream(tazel_reader *r) {
    char magic[4];
    need(tazel_ascii(r, magic, 4), "magic");
    if (!is_type(magic, "sTrm")) fail("magic");
    struct stream_info info;
    uint64_t sum = 0;
    /* The header: 16-bit block size, 24-bit frame sizes, 20-bit rate,
     * channels - 1 in 3 bits, bits per sample - 1 in 5, a 36-bit count and
     * a 16-byte digest. */
    info.block = need_u16(r);
    sum += need_bits(r, 24) + need_bits(r, 24) + need_bits(r, 20);
    info.channels = (unsigned)need_bits(r, 3) + 1;
    info.bits_per_sample = (unsigned)need_bits(r, 5) + 1;
    sum += need_bits(r, 36);
    unsigned char digest[16];
    need(tazel_bytes(r, digest, sizeof digest), "digest");
    sum += digest[0] + digest[15];
    /* Frames: a 14-bit sync code, 2 flag bits, a varint frame number, then
     * each channel's samples at the header's width, a byte boundary and a
     * 16-bit check. */
    while (tazel_remaining(r) != 0) {
        if (need_bits(r, 14) != 0x3FFE) fail("sync");
        sum += need_bits(r, 1);
        sum += need_bits(r, 1);
        uint64_t number;
        need(tazel_leb128(r, &number, 10), "frame number");
        sum += number;
        for (unsigned c = 0; c < info.channels; ++c)
            for (unsigned i = 0; i < info.block; ++i) sum += need_bits(r, (int)info.bits_per_sample);
        tazel_bit_align(r);
        sum += need_u16(r);
    }
    return sum;
}

/* ---- Messages ---------------------------------------------------------- */

enum { VARINT = 0, FIXED64 = 1, BYTES = 2, FIXED32 = 5 };

static void put(tazel_status s) {
    if (s != TAZEL_OK) fail("write");
}
static void put_tag(tazel_writer *w, unsigned field, unsigned type) {
    put(tazelw_leb128(w, (uint64_t)(field << 3 | type)));
}
static void put_varint_field(tazel_writer *w, unsigned field, uint64_t v) {
    put_tag(w, field, VARINT);
    put(tazelw_leb128(w, v));
}

/* A record of many fields, with a nested one up to depth 2; what it wrote
 * goes into *sum as the reader will see it. */
static void write_record(tazel_writer *w, unsigned id, int depth, uint64_t *sum) {
    static const char *const names[] = {"", "a", "box", "seven..", "a name of 15 b.", "a name well past sixteen bytes"};
    const char *name = names[id % 6];
    const size_t len = strlen(name);
    put_varint_field(w, 1, id);
    put_varint_field(w, 2, (uint64_t)id * 1000003u);
    put_varint_field(w, 3, id & 1);
    put_tag(w, 4, BYTES);
    put(tazelw_leb128(w, len));
    put(tazelw_bytes(w, name, len));
    put_tag(w, 5, FIXED32);
    put(tazelw_u32(w, id * 7u));
    put_tag(w, 6, FIXED64);
    put(tazelw_u64(w, (uint64_t)id << 40));
    put_varint_field(w, 7, (uint64_t)0 - id); /* ten bytes */
    *sum += id + (uint64_t)id * 1000003u + (id & 1) + len + id * 7u + ((uint64_t)id << 40) + ((uint64_t)0 - id);
    if (depth < 2) {
        tazel_writer *inner = tazelw_open(0, TAZEL_LITTLE_ENDIAN);
        if (inner == NULL) fail("open");
        write_record(inner, id + 1, depth + 1, sum);
        put_tag(w, 8, BYTES);
        put(tazelw_leb128(w, tazelw_len(inner)));
        put(tazelw_bytes(w, tazelw_data(inner), tazelw_len(inner)));
        tazelw_close(inner);
    }
}

static uint64_t read_record(tazel_reader *r, size_t end) {
    uint64_t sum = 0, tag, v;
    while (tazel_tell(r) < end) {
        need(tazel_leb128(r, &tag, 10), "tag");
        switch ((unsigned)(tag & 7)) {
            case VARINT: need(tazel_leb128(r, &v, 10), "varint"); sum += v; break;
            case FIXED32: sum += need_u32(r); break;
            case FIXED64: sum += need_u64(r); break;
            case BYTES: {
                need(tazel_leb128(r, &v, 10), "length");
                if (v > tazel_remaining(r)) fail("length");
                if (tag >> 3 == 8) {
                    sum += read_record(r, tazel_tell(r) + (size_t)v);
                } else {
                    char text[64];
                    if (v >= sizeof text) fail("long text");
                    need(tazel_bytes(r, text, (size_t)v), "text");
                    sum += v;
                }
                break;
            }
            default: fail("wire type");
        }
    }
    return sum;
}

/* A table of names, prefixed strings as written and read. */
static void write_names(tazel_writer *w, unsigned n, uint64_t *sum) {
    static const char *const words[] = {"moov", "trak", "a longer name past the short run", ""};
    for (unsigned i = 0; i < n; ++i) {
        const size_t len = strlen(words[i % 4]);
        put(tazelw_string_u32(w, words[i % 4], len));
        *sum += len;
    }
}
static uint64_t read_names(tazel_reader *r, unsigned n) {
    uint64_t sum = 0;
    for (unsigned i = 0; i < n; ++i) {
        char s[64];
        size_t len;
        need(tazel_string_u32(r, s, sizeof s, 63, &len), "name");
        sum += len;
    }
    return sum;
}

/* ---- Inputs ------------------------------------------------------------ */

static void box_start(tazel_writer *w, size_t *at, const char *type) {
    *at = tazelw_len(w);
    put(tazelw_u32(w, 0)); /* the size, once known */
    put(tazelw_bytes(w, type, 4));
}
static void box_end(tazel_writer *w, size_t at, uint64_t *sum) {
    const size_t size = tazelw_len(w) - at;
    put(tazel_store_u32(tazelw_data(w) + at, 4, TAZEL_BIG_ENDIAN, (uint32_t)size));
    *sum += size;
}

static void write_boxes(tazel_writer *w, uint64_t *sum) {
    size_t moov, mvhd, trak, stbl, box;
    box_start(w, &moov, "moov");
    box_start(w, &mvhd, "mvhd");
    put(tazelw_u32(w, 1u << 24 | 5)); /* version 1, flags 5 */
    put(tazelw_u64(w, 11));
    put(tazelw_u64(w, 12));
    put(tazelw_u32(w, 48000));
    put(tazelw_u64(w, 1u << 20));
    put(tazelw_u16(w, 0x100));
    *sum += 5 + 11 + 12 + 48000 + (1u << 20) + 0x100;
    box_end(w, mvhd, sum);
    for (unsigned t = 0; t < 3; ++t) {
        box_start(w, &trak, "trak");
        box_start(w, &box, "free");
        put(tazelw_bytes(w, "padding", 7));
        box_end(w, box, sum);
        box_start(w, &stbl, "stbl");
        box_start(w, &box, "stsz");
        put(tazelw_u32(w, 0));
        put(tazelw_u32(w, 40 + t));
        for (unsigned i = 0; i < 40 + t; ++i) {
            put(tazelw_u32(w, i * 31 + t));
            *sum += i * 31 + t;
        }
        box_end(w, box, sum);
        box_start(w, &box, "stco");
        put(tazelw_u32(w, 20));
        for (unsigned i = 0; i < 20; ++i) {
            put(tazelw_u64(w, (uint64_t)i << 33));
            *sum += (uint64_t)i << 33;
        }
        box_end(w, box, sum);
        box_end(w, stbl, sum);
        box_end(w, trak, sum);
    }
    box_end(w, moov, sum);
}

/* Bits most significant first, for the stream: a plain shift register. */
struct bit_sink {
    unsigned char *p;
    size_t bits;
};
static void put_bits(struct bit_sink *s, uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i, ++s->bits)
        if (v >> i & 1) s->p[s->bits / 8] |= (unsigned char)(0x80 >> (s->bits % 8));
}

enum { BLOCK = 24, CHANNELS = 2, SAMPLE_BITS = 13, FRAMES = 40 };

static size_t write_stream(unsigned char *p, uint64_t *sum) {
    struct bit_sink s = {p, 0};
    memcpy(p, "sTrm", 4);
    s.bits = 32;
    put_bits(&s, BLOCK, 16);
    put_bits(&s, 1000, 24);
    put_bits(&s, 2000, 24);
    put_bits(&s, 44100, 20);
    put_bits(&s, CHANNELS - 1, 3);
    put_bits(&s, SAMPLE_BITS - 1, 5);
    put_bits(&s, (uint64_t)1 << 35, 36);
    s.bits += 8 * 16 - 8;
    put_bits(&s, 9, 8); /* the digest's last byte */
    *sum += 1000 + 2000 + 44100 + ((uint64_t)1 << 35) + 9;
    for (unsigned f = 0; f < FRAMES; ++f) {
        put_bits(&s, 0x3FFE, 14);
        put_bits(&s, f & 1, 1);
        put_bits(&s, 0, 1);
        put_bits(&s, f, 8); /* a one-byte varint */
        *sum += (f & 1) + f;
        for (unsigned i = 0; i < CHANNELS * BLOCK; ++i) {
            const uint64_t v = (f * 131u + i * 17u) & ((1u << SAMPLE_BITS) - 1);
            put_bits(&s, v, SAMPLE_BITS);
            *sum += v;
        }
        s.bits = (s.bits + 7) / 8 * 8;
        put_bits(&s, f * 3u, 16);
        *sum += f * 3u;
    }
    return s.bits / 8;
}

/* ---- The program ------------------------------------------------------- */

enum { RECORDS = 30, NAMES = 50 };

static unsigned char stream[FRAMES * (4 + CHANNELS * BLOCK * SAMPLE_BITS / 8 + 2) + 64];

static uint64_t parse_all(const unsigned char *boxes, size_t boxes_len, const unsigned char *msgs, size_t msgs_len,
                          size_t stream_len) {
    uint64_t sum[3] = {0, 0, 0};
    tazel_reader *r = tazel_open(boxes, boxes_len, TAZEL_BIG_ENDIAN);
    if (r == NULL) fail("open");
    sum[0] = walk(r, boxes_len, 0);
    tazel_close(r);
    r = tazel_open(stream, stream_len, TAZEL_BIG_ENDIAN);
    if (r == NULL) fail("open");
    sum[1] = parse_stream(r);
    tazel_close(r);
    r = tazel_open(msgs, msgs_len, TAZEL_LITTLE_ENDIAN);
    if (r == NULL) fail("open");
    for (unsigned i = 0; i < RECORDS; ++i) {
        uint64_t len;
        need(tazel_leb128(r, &len, 10), "record length");
        sum[2] += read_record(r, tazel_tell(r) + (size_t)len);
    }
    sum[2] += read_names(r, NAMES);
    tazel_close(r);
    return sum[0] ^ sum[1] << 1 ^ sum[2] << 2;
}

ENTRY int consumer_main(int argc, char **argv) {
    const long passes = argc > 1 ? atol(argv[1]) : 1;
    uint64_t want[3] = {0, 0, 0};
    tazel_writer *boxes = tazelw_open(0, TAZEL_BIG_ENDIAN);
    tazel_writer *msgs = tazelw_open(0, TAZEL_LITTLE_ENDIAN);
    if (boxes == NULL || msgs == NULL) fail("open");
    write_boxes(boxes, &want[0]);
    const size_t stream_len = write_stream(stream, &want[1]);
    for (unsigned i = 0; i < RECORDS; ++i) {
        tazel_writer *one = tazelw_open(16, TAZEL_LITTLE_ENDIAN);
        if (one == NULL) fail("open");
        write_record(one, i * 3, 0, &want[2]);
        put(tazelw_leb128(msgs, tazelw_len(one)));
        put(tazelw_bytes(msgs, tazelw_data(one), tazelw_len(one)));
        tazelw_close(one);
    }
    write_names(msgs, NAMES, &want[2]);
    const uint64_t expected = want[0] ^ want[1] << 1 ^ want[2] << 2;
    for (long p = 0; p < passes; ++p)
        if (parse_all(tazelw_data(boxes), tazelw_len(boxes), tazelw_data(msgs), tazelw_len(msgs), stream_len) !=
            expected)
            fail("a parse differs from what was written");
    tazelw_close(boxes);
    tazelw_close(msgs);
    printf("ok: %ld passes\n", passes);
    return 0;
}

/* Built into a shared library, the program's main is shared_main.c's. */
#if !defined(INLINE_SHARED)
int main(int argc, char **argv) { return consumer_main(argc, argv); }
#endif
