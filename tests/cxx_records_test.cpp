// SPDX-License-Identifier: MIT
// tazel.hpp's bulk reads and writes: records behind one bounds test, arrays
// of values, runs of varints.  Each is checked against what the single
// reads or writes of the C library do over the same bytes, and each varint
// run against every form of the decoder this program's flags compile
// (tests/CMakeLists.txt builds it once for each form a target has).
#include "tazel.hpp"

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

namespace engine = tazel::engine;

const tazel_endian kOrders[] = {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN};

// A program built for instructions this machine lacks skips its rows.
bool runs_here() {
#if defined(__AVX2__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
#elif defined(__SSSE3__) && (defined(__x86_64__) || defined(__i386__))
    return __builtin_cpu_supports("ssse3");
#else
    return true;
#endif
}
#define SKIP_UNLESS_IT_RUNS_HERE() \
    if (!runs_here()) GTEST_SKIP() << "built for " << engine::isa_name << ", which this machine lacks"

// Bytes that tell every position apart.
Bytes distinct_bytes(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(0x11 + 37 * i + (i >> 8));
    return b;
}

// The unsigned C read of a width (test_support.h's table).
tazel_status c_read(tazel_reader *r, size_t width, uint64_t *bits) {
    const size_t index = width == 1 ? 0 : width == 2 ? 2 : width == 4 ? 4 : 6;
    return kFixedReads[index].call(r, false, bits);
}

// The value of `width` bytes at p as the host holds it, widened: what the
// C read of that width delivers.
uint64_t value_bits(const unsigned char *p, size_t width) {
    uint8_t b8;
    uint16_t b16;
    uint32_t b32;
    uint64_t b64;
    switch (width) {
        case 1: memcpy(&b8, p, 1); return b8;
        case 2: memcpy(&b16, p, 2); return b16;
        case 4: memcpy(&b32, p, 4); return b32;
        default: memcpy(&b64, p, 8); return b64;
    }
}
template <class T> uint64_t bits_of(const T &v) { return value_bits(reinterpret_cast<const unsigned char *>(&v), sizeof v); }

// ================================================================ records

struct Box {
    uint32_t size = 0xEEEEEEEE;
    char type[4] = {'?', '?', '?', '?'};
    uint8_t version = 0xEE;
    uint32_t flags24 = 0xEEEEEEEE;
    int32_t delta24 = -0x11111111;
    uint16_t pair[2] = {0xEEEE, 0xEEEE};
    double when = -1.0;
    int8_t small = -0x11;
};
constexpr size_t kBoxWidth = 4 + 4 + 1 + 3 + 3 + 4 + 8 + 1;

tazel_status read_box(tazel::reader &r, Box &b) {
    return r.read_record(b.size, b.type, b.version, tazel::as_u24(b.flags24), tazel::as_i24(b.delta24), b.pair,
                         b.when, b.small);
}

// The same fields read one at a time by the C library, each as its bits:
// the characters and the 24-bit fields byte by byte.
std::vector<uint64_t> box_by_single_reads(tazel_reader *c) {
    std::vector<uint64_t> v;
    uint64_t x = 0;
    const size_t widths[] = {4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 8, 1};
    for (size_t w : widths) {
        EXPECT_EQ(c_read(c, w, &x), TAZEL_OK);
        v.push_back(x);
    }
    return v;
}

// A record's fields laid out as box_by_single_reads() reads them.
std::vector<uint64_t> box_fields(const Box &b, tazel_endian order) {
    const uint8_t *t = reinterpret_cast<const uint8_t *>(b.type);
    const uint32_t f = b.flags24, d = static_cast<uint32_t>(b.delta24) & 0xFFFFFFu;
    auto byte = [order](uint32_t v, int k) {
        return uint64_t((v >> (order == TAZEL_BIG_ENDIAN ? 16 - 8 * k : 8 * k)) & 0xFF);
    };
    return {b.size,     t[0],       t[1],      t[2],      t[3],            b.version,     byte(f, 0), byte(f, 1),
            byte(f, 2), byte(d, 0), byte(d, 1), byte(d, 2), b.pair[0], b.pair[1], bits_of(b.when), uint8_t(b.small)};
}

TEST(CxxRecord, ReadsWhatItsFieldsReadOneByOne) {
    // Two bytes whose top bits differ, so that both signs of a 24-bit field are read.
    for (uint8_t top : {uint8_t(0x00), uint8_t(0xFF)})
        for (tazel_endian order : kOrders)
            for (int taken : {0, 3}) {  // bits taken first: the record starts at the next byte
                SCOPED_TRACE(testing::Message() << order_name(order) << ", " << taken << " bits taken, top "
                                                << int(top));
                Bytes data = distinct_bytes(1 + kBoxWidth + 3);
                data[1 + 4 + 4 + 1 + 3 + (order == TAZEL_BIG_ENDIAN ? 0 : 2)] = top;
                tazel_reader *c = tazel_open(data.data(), data.size(), order);
                tazel::reader r = tazel::reader::open(data, order).value();
                uint64_t bits;
                if (taken != 0) {
                    ASSERT_EQ(tazel_bits(c, taken, &bits), TAZEL_OK);
                    ASSERT_TRUE(r.read_bits(taken));
                } else {
                    ASSERT_EQ(tazel_skip(c, 1), TAZEL_OK);
                    ASSERT_EQ(r.skip(1), TAZEL_OK);
                }
                Box b;
                ASSERT_EQ(read_box(r, b), TAZEL_OK);
                EXPECT_EQ(box_fields(b, order), box_by_single_reads(c));
                EXPECT_LE(b.flags24, 0xFFFFFFu);
                EXPECT_EQ(b.delta24 < 0, top == 0xFF);
                EXPECT_GE(b.delta24, -0x800000);
                EXPECT_LE(b.delta24, 0x7FFFFF);
                EXPECT_EQ(r.tell(), tazel_tell(c));
                EXPECT_EQ(r.last_error(), TAZEL_OK);
                tazel_close(c);
            }
}

TEST(CxxRecord, FailsAsASingleReadOfItsFirstFieldWould) {
    // Rows: bytes of data, bits taken first.  Every row is short of the
    // record by one byte or more, at the start or after a partly consumed byte.
    struct Row {
        size_t size;
        int taken;
    };
    const Row rows[] = {{0, 0}, {3, 0}, {kBoxWidth - 1, 0}, {kBoxWidth, 1}, {kBoxWidth, 7}, {1, 4}};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.size << " bytes, " << row.taken << " bits taken");
        const Bytes data = distinct_bytes(row.size);
        tazel::reader r = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN).value();
        tazel_reader *c = tazel_open(data.data(), data.size(), TAZEL_BIG_ENDIAN);
        uint64_t bits;
        if (row.taken != 0) {
            ASSERT_TRUE(r.read_bits(row.taken));
            ASSERT_EQ(tazel_bits(c, row.taken, &bits), TAZEL_OK);
        }
        Box b;
        EXPECT_EQ(read_box(r, b), TAZEL_EOF);
        // What a single read of the record's width leaves, at the same place.
        EXPECT_EQ(tazel_skip(c, kBoxWidth), TAZEL_EOF);
        EXPECT_EQ(r.tell(), tazel_tell(c));
        EXPECT_EQ(r.last_error(), TAZEL_EOF);
        // Nothing written, and the skip stays: the next bits are the next byte's.
        const Box untouched;
        EXPECT_EQ(box_fields(b, TAZEL_BIG_ENDIAN), box_fields(untouched, TAZEL_BIG_ENDIAN));
        EXPECT_EQ(r.read_bits(1).status(), tazel_bits(c, 1, &bits));
        tazel_close(c);
    }
}

TEST(CxxRecord, FitsExactlyAndFailsInsideASubReader) {
    const Bytes data = distinct_bytes(kBoxWidth + 2);
    tazel::reader r = tazel::reader::open(data, TAZEL_LITTLE_ENDIAN).value();
    ASSERT_EQ(r.skip(2), TAZEL_OK);
    Box b;
    EXPECT_EQ(read_box(r, b), TAZEL_OK);  // the last byte of the data ends it
    EXPECT_EQ(r.remaining(), 0u);
    // A body one byte short of the record: the record fails inside it.
    ASSERT_EQ(r.seek(0), TAZEL_OK);
    tazel::reader body = r.sub_reader(kBoxWidth - 1).value();
    EXPECT_EQ(read_box(body, b), TAZEL_EOF);
    EXPECT_EQ(body.tell(), 0u);
    EXPECT_EQ(r.tell(), kBoxWidth - 1);
    // One field is a record too; so is an array of records' worth of bytes.
    ASSERT_EQ(r.seek(0), TAZEL_OK);
    uint64_t one = 0;
    EXPECT_EQ(r.read_record(one), TAZEL_OK);
    uint64_t le = 0;
    memcpy(&le, data.data(), 8);
    EXPECT_EQ(one, engine::layout::needs_swap(TAZEL_LITTLE_ENDIAN) ? __builtin_bswap64(le) : le);
}

// ================================================================= arrays

// The array members of one element type behind one signature, so that one
// loop checks them all.  A null order: the reader's or writer's own.
struct ArrayType {
    const char *name;
    size_t width;
    tazel_status (*read)(tazel::reader &, unsigned char *dst, size_t n, const tazel_endian *order);
    tazel_status (*write)(tazel::writer &, const unsigned char *src, size_t n, const tazel_endian *order);
};
// The values live in uint64_t storage, aligned for every T.
template <class T> tazel_status read_as(tazel::reader &r, unsigned char *dst, size_t n, const tazel_endian *order) {
    T *p = reinterpret_cast<T *>(dst);
    return order != nullptr ? r.read_array(p, n, *order) : r.read_array(p, n);
}
template <class T>
tazel_status write_as(tazel::writer &w, const unsigned char *src, size_t n, const tazel_endian *order) {
    const T *p = reinterpret_cast<const T *>(src);
    return order != nullptr ? w.write_array(p, n, *order) : w.write_array(p, n);
}
template <class T> constexpr ArrayType array_type(const char *name) {
    return ArrayType{name, sizeof(T), read_as<T>, write_as<T>};
}
const ArrayType kArrayTypes[] = {
    array_type<uint8_t>("u8"),     array_type<uint16_t>("u16"), array_type<int16_t>("i16"),
    array_type<uint32_t>("u32"),   array_type<int32_t>("i32"),  array_type<float>("f32"),
    array_type<uint64_t>("u64"),   array_type<int64_t>("i64"),  array_type<double>("f64"),
    array_type<long long>("long long"),
};

const size_t kCounts[] = {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 257};
constexpr unsigned char kFill = 0x5A;

// read_array against n single C reads of the same width, from a byte
// boundary and after bits taken, in the reader's order and per call.
TEST(CxxArray, ReadsWhatSingleReadsRead) {
    for (const ArrayType &t : kArrayTypes)
        for (size_t n : kCounts)
            for (tazel_endian order : kOrders)
                for (bool per_call : {false, true})
                    for (int taken : {0, 5}) {
                        const size_t w = t.width;
                        SCOPED_TRACE(testing::Message() << t.name << " x " << n << ", " << order_name(order)
                                                        << (per_call ? " per call" : "") << ", " << taken << " bits");
                        const size_t first = taken != 0 ? 1 : 0;
                        // Exactly the values' bytes after the first: a read past them faults.
                        const Bytes bytes = distinct_bytes(first + n * w);
                        GuardedBytes g(bytes.data(), bytes.size());
                        tazel_reader *c = tazel_open(g.data(), g.size(), order);
                        const tazel_endian own = per_call ? tazel_endian(1 - order) : order;
                        tazel::reader r = tazel::reader::open(g.data(), g.size(), own).value();
                        uint64_t bits;
                        if (taken != 0) {
                            ASSERT_EQ(tazel_bits(c, taken, &bits), TAZEL_OK);
                            ASSERT_TRUE(r.read_bits(taken));
                        }
                        tazel_bit_align(c);  // as the first single read would, and a read of no values does
                        std::vector<uint64_t> storage(n + 1);
                        unsigned char *out = reinterpret_cast<unsigned char *>(storage.data());
                        memset(out, kFill, storage.size() * 8);
                        ASSERT_EQ(t.read(r, out, n, per_call ? &order : nullptr), TAZEL_OK);
                        for (size_t i = 0; i < n; ++i) {
                            ASSERT_EQ(c_read(c, w, &bits), TAZEL_OK);
                            ASSERT_EQ(value_bits(out + i * w, w), bits) << "value " << i;
                        }
                        for (size_t k = n * w; k < storage.size() * 8; ++k)
                            ASSERT_EQ(out[k], kFill) << "a byte past the values, " << k;
                        EXPECT_EQ(r.tell(), tazel_tell(c));
                        EXPECT_EQ(r.last_error(), TAZEL_OK);
                        EXPECT_EQ(r.order(), own);
                        tazel_close(c);
                    }
}

TEST(CxxArray, AllOrNothing) {
    const Bytes data = distinct_bytes(1 + 4 * 10);  // a byte, then ten u32
    struct Row {
        const char *what;
        size_t n;
        int taken;
        tazel_status want;
        size_t tell;  // after the read
    };
    const Row rows[] = {
        {"all ten", 10, 0, TAZEL_OK, 41},          {"one short", 11, 0, TAZEL_EOF, 1},
        {"after bits", 10, 3, TAZEL_OK, 41},       {"after bits, one short", 11, 3, TAZEL_EOF, 1},
        {"more bytes than size_t", SIZE_MAX / 4 + 1, 3, TAZEL_EOF, 1},
        {"the most a size_t counts", SIZE_MAX / 4, 0, TAZEL_EOF, 1},
        {"none, after bits: aligns", 0, 3, TAZEL_OK, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        tazel::reader r = tazel::reader::open(data, TAZEL_BIG_ENDIAN).value();
        ASSERT_EQ(r.skip(1), TAZEL_OK);
        if (row.taken != 0) {
            ASSERT_EQ(r.seek(0), TAZEL_OK);
            ASSERT_TRUE(r.read_bits(row.taken));
        }
        std::vector<uint32_t> dst(12, 0xDEADBEEF);
        // The huge counts never reach dst: only its first values could be touched.
        EXPECT_EQ(r.read_array(dst.data(), row.n), row.want);
        EXPECT_EQ(r.tell(), row.tell);
        EXPECT_EQ(r.last_error(), row.want);
        if (row.want != TAZEL_OK) {
            for (uint32_t v : dst) EXPECT_EQ(v, 0xDEADBEEFu);
        }
    }
    // Refusals of the arguments move and record nothing.
    tazel::reader r = tazel::reader::open(data, TAZEL_BIG_ENDIAN).value();
    ASSERT_TRUE(r.read_bits(3));
    EXPECT_EQ(r.read_array(static_cast<uint32_t *>(nullptr), 1), TAZEL_INVALID_ARG);
    EXPECT_EQ(r.read_array(static_cast<uint32_t *>(nullptr), 0), TAZEL_OK);  // aligns, as a read of nothing
    EXPECT_EQ(r.tell(), 1u);
    ASSERT_TRUE(r.read_bits(3));
    const tazel_status recorded = r.last_error();
    uint16_t one[1];
    for (tazel_endian bad : invalid_orders()) EXPECT_EQ(r.read_array(one, 1, bad), TAZEL_INVALID_ARG);
    EXPECT_EQ(r.tell(), 1u);
    EXPECT_EQ(r.last_error(), recorded);
}

TEST(CxxArray, RangesAndFloatBitPatterns) {
    // NaNs with payloads, both signs of zero, a denormal: bit for bit.
    const uint64_t patterns[] = {0x7FF0000000000001u, 0xFFF8DEADBEEF0001u, 0x8000000000000000u, 0x1u,
                                 0x7FF4000000000000u};
    for (tazel_endian order : kOrders) {
        auto w = tazel::writer::open(order, 1).value();  // grows as the arrays go
        double d[5];
        memcpy(d, patterns, sizeof d);
        float f[3];
        const uint32_t fp[3] = {0x7FC00001u, 0xFF800001u, 0x80000000u};
        memcpy(f, fp, sizeof f);
        ASSERT_EQ(w.write_array(d), TAZEL_OK);
        ASSERT_EQ(w.write_array(f, 3, tazel_endian(1 - order)), TAZEL_OK);
        const std::vector<uint16_t> shorts = {1, 0x8000, 0xFFFF};
        const std::array<int64_t, 2> longs = {-1, INT64_MIN};
        ASSERT_EQ(w.write_array(shorts), TAZEL_OK);
        ASSERT_EQ(w.write_array(longs, order), TAZEL_OK);
        ASSERT_EQ(w.size(), 40u + 12 + 6 + 16);

        tazel::reader r = tazel::reader::open(w.bytes().data(), w.size(), order).value();
        double d2[5];
        float f2[3];
        std::vector<uint16_t> shorts2(3);
        std::array<int64_t, 2> longs2{};
        ASSERT_EQ(r.read_array(d2), TAZEL_OK);
        ASSERT_EQ(r.read_array(f2, tazel_endian(1 - order)), TAZEL_OK);
        ASSERT_EQ(r.read_array(shorts2), TAZEL_OK);
        ASSERT_EQ(r.read_array(longs2, order), TAZEL_OK);
        uint64_t d2_bits[5];
        uint32_t f2_bits[3];
        memcpy(d2_bits, d2, sizeof d2);
        memcpy(f2_bits, f2, sizeof f2);
        EXPECT_TRUE(std::equal(d2_bits, d2_bits + 5, patterns));
        EXPECT_TRUE(std::equal(f2_bits, f2_bits + 3, fp));
        EXPECT_EQ(shorts2, shorts);
        EXPECT_EQ(longs2, longs);
        EXPECT_EQ(r.remaining(), 0u);
        // And byte for byte what single writes make.
        auto one = tazel::writer::open(order).value();
        for (uint64_t p : patterns) ASSERT_EQ(one.write<uint64_t>(p), TAZEL_OK);
        EXPECT_EQ(memcmp(one.bytes().data(), w.bytes().data(), 40), 0);
    }
}

// write_array against n single writes, every count, both orders.
TEST(CxxArray, WritesWhatSingleWritesWrite) {
    for (const ArrayType &t : kArrayTypes)
        for (size_t n : kCounts)
            for (tazel_endian order : kOrders)
                for (bool per_call : {false, true}) {
                    const size_t w = t.width;
                    SCOPED_TRACE(testing::Message() << t.name << " x " << n << ", " << order_name(order)
                                                    << (per_call ? " per call" : ""));
                    const Bytes pattern = distinct_bytes(n * w);
                    std::vector<uint64_t> storage(n + 1);
                    const unsigned char *src = reinterpret_cast<const unsigned char *>(storage.data());
                    if (n != 0) memcpy(storage.data(), pattern.data(), n * w);
                    auto wr = tazel::writer::open(per_call ? tazel_endian(1 - order) : order, 3).value();
                    tazel_writer *c = tazelw_open(3, order);
                    ASSERT_EQ(wr.write<uint8_t>(7), TAZEL_OK);  // a byte first: the values are unaligned
                    ASSERT_EQ(tazelw_u8(c, 7), TAZEL_OK);
                    ASSERT_EQ(t.write(wr, src, n, per_call ? &order : nullptr), TAZEL_OK);
                    for (size_t i = 0; i < n; ++i) {
                        const uint64_t b = value_bits(src + i * w, w);
                        tazel_status cs;
                        switch (w) {
                            case 1: cs = tazelw_u8(c, uint8_t(b)); break;
                            case 2: cs = tazelw_u16(c, uint16_t(b)); break;
                            case 4: cs = tazelw_u32(c, uint32_t(b)); break;
                            default: cs = tazelw_u64(c, b); break;
                        }
                        ASSERT_EQ(cs, TAZEL_OK);
                    }
                    ASSERT_EQ(wr.size(), tazelw_len(c));
                    EXPECT_EQ(memcmp(wr.bytes().data(), tazelw_data(c), wr.size()), 0);
                    EXPECT_EQ(wr.last_error(), TAZEL_OK);
                    tazelw_close(c);
                }
}

TEST(CxxArray, WriteFailuresLeaveNothing) {
    auto w = tazel::writer::open(TAZEL_BIG_ENDIAN).value();
    ASSERT_EQ(w.write<uint32_t>(0x01020304), TAZEL_OK);
    const uint32_t v[2] = {1, 2};
    // More bytes than a size_t counts, or than any buffer can hold: nothing
    // read from src.  The counts are opaque to the compiler, which would
    // otherwise warn of the copy it cannot see is never reached.
    volatile size_t huge = SIZE_MAX / 4 + 1, largest = SIZE_MAX / 8;
    EXPECT_EQ(w.write_array(v, huge), TAZEL_OOM);
    EXPECT_EQ(w.last_error(), TAZEL_OOM);
    EXPECT_EQ(w.write_array(v, largest), TAZEL_OOM);
    EXPECT_EQ(w.size(), 4u);
    // Refusals record nothing.
    ASSERT_EQ(w.write_array(v, 0), TAZEL_OK);
    EXPECT_EQ(w.write_array(static_cast<const uint32_t *>(nullptr), 1), TAZEL_INVALID_ARG);
    for (tazel_endian bad : invalid_orders()) EXPECT_EQ(w.write_array(v, 2, bad), TAZEL_INVALID_ARG);
    EXPECT_EQ(w.last_error(), TAZEL_OK);
    EXPECT_EQ(w.size(), 4u);
    tazel::writer empty;
    EXPECT_EQ(empty.write_array(v, 2), TAZEL_INVALID_ARG);
    EXPECT_EQ(empty.write_array(v), TAZEL_INVALID_ARG);
    // The writer's own bytes as a source: found again after the growths.
    auto own = tazel::writer::open(TAZEL_BIG_ENDIAN, 4).value();
    ASSERT_EQ(own.write<uint32_t>(0x0A0B0C0D), TAZEL_OK);
    for (int k = 0; k < 5; ++k) ASSERT_EQ(own.write_array(own.bytes().data(), own.size()), TAZEL_OK);
    ASSERT_EQ(own.size(), 4u << 5);
    for (size_t i = 0; i < own.size(); ++i) ASSERT_EQ(own.bytes()[i], 0x0A + i % 4);
    // ... but not past what is written, which has no content.
    EXPECT_EQ(own.write_array(own.bytes().data() + 4, own.size()), TAZEL_INVALID_ARG);
    EXPECT_EQ(own.size(), 4u << 5);
}

// ============================================================ varint runs

// What a run left: its answer, its outputs, and the reader after it (the
// cursor, the record, and the status and value of the next 9 bits, which
// show the bit position too).
struct RunOutcome {
    tazel_status status;
    size_t k;
    std::vector<uint64_t> out;
    size_t tell;
    tazel_status recorded;
    tazel_status next_status;
    uint64_t next;
    bool operator==(const RunOutcome &o) const {
        return status == o.status && k == o.k && out == o.out && tell == o.tell && recorded == o.recorded &&
               next_status == o.next_status && next == o.next;
    }
};
std::ostream &operator<<(std::ostream &os, const RunOutcome &o) {
    os << tazel_strerror(o.status) << " k " << o.k << " tell " << o.tell << " recorded " << tazel_strerror(o.recorded)
       << " next " << tazel_strerror(o.next_status) << " " << o.next << " out";
    for (uint64_t v : o.out) os << " " << std::hex << v << std::dec;
    return os;
}

// Outputs past the run, which no decoder may touch.
constexpr size_t kPastTheRun = 17;

struct RunCase {
    const uint8_t *data;
    size_t size;
    int taken;  // bits taken before the run
    size_t n;
    size_t max_bytes;
    bool zigzag;
};

// The run spelt out as single C reads: each value read_leb128 would
// deliver, and on the first failure the cursor back at the aligned start.
RunOutcome by_single_reads(const RunCase &rc) {
    tazel_reader *c = tazel_open(rc.data, rc.size, TAZEL_BIG_ENDIAN);
    uint64_t v = 0;
    if (rc.taken != 0) {
        EXPECT_EQ(tazel_bits(c, rc.taken, &v), TAZEL_OK);
    }
    RunOutcome o{TAZEL_OK, rc.n, std::vector<uint64_t>(rc.n + kPastTheRun, kSentinel), 0, TAZEL_OK, TAZEL_OK, 0};
    if (rc.max_bytes == 0) {
        o.status = tazel_leb128(c, &v, 0);
        o.k = 0;
    } else {
        tazel_bit_align(c);
        const size_t start = tazel_tell(c);
        for (size_t i = 0; i < rc.n; ++i) {
            const tazel_status st = tazel_leb128(c, &v, rc.max_bytes);
            if (st != TAZEL_OK) {
                o.status = st;
                o.k = i;
                EXPECT_EQ(tazel_seek(c, start), TAZEL_OK);
                break;
            }
            o.out[i] = rc.zigzag ? static_cast<uint64_t>(tazel::zigzag_decode(v)) : v;
        }
    }
    o.recorded = o.status;
    o.tell = tazel_tell(c);
    o.next_status = tazel_bits(c, 9, &o.next);
    if (o.next_status != TAZEL_OK) o.next = 0;
    tazel_close(c);
    return o;
}

RunOutcome through_the_face(const RunCase &rc) {
    tazel::reader r = tazel::reader::open(rc.data, rc.size, TAZEL_BIG_ENDIAN).value();
    if (rc.taken != 0) {
        EXPECT_TRUE(r.read_bits(rc.taken));
    }
    RunOutcome o{TAZEL_OK, 0, std::vector<uint64_t>(rc.n + kPastTheRun, kSentinel), 0, TAZEL_OK, TAZEL_OK, 0};
    // A zero-length run may pass a null pointer; the outputs are a copy anyway.
    const tazel::fields_status st =
        rc.zigzag ? r.read_zigzag_run(reinterpret_cast<int64_t *>(o.out.data()), rc.n, rc.max_bytes)
                  : r.read_leb128_run(o.out.data(), rc.n, rc.max_bytes);
    o.status = st.status();
    o.k = st.fields_read();
    o.tell = r.tell();
    o.recorded = r.last_error();
    auto next = r.read_bits(9);
    o.next_status = next.status();
    o.next = next.value_or(0);
    return o;
}

// One of the engine's decoders by name, over an engine state.
using Form = engine::runs::RunEnd (*)(const unsigned char *, const unsigned char *, uint64_t *, size_t, size_t);
template <bool Zigzag, Form F> RunOutcome through_the_engine(const RunCase &rc) {
    engine::reader_state s;
    engine::open_reader(&s, rc.data, rc.size, engine::layout::needs_swap(TAZEL_BIG_ENDIAN));
    uint64_t v = 0;
    if (rc.taken != 0) {
        EXPECT_EQ(engine::read_bits(&s, rc.taken, &v), TAZEL_OK);
    }
    RunOutcome o{TAZEL_OK, 0, std::vector<uint64_t>(rc.n + kPastTheRun, kSentinel), 0, TAZEL_OK, TAZEL_OK, 0};
    const engine::RunStatus st = engine::read_leb128_run<Zigzag, F>(&s, o.out.data(), rc.n, rc.max_bytes);
    o.status = st.status;
    o.k = st.done;
    o.tell = static_cast<size_t>(s.cur - s.data);
    o.recorded = s.last_error;
    o.next_status = engine::read_bits(&s, 9, &o.next);
    if (o.next_status != TAZEL_OK) o.next = 0;
    return o;
}

struct NamedForm {
    const char *name;
    RunOutcome (*run)(const RunCase &);
};
std::vector<NamedForm> forms(bool zigzag) {
    std::vector<NamedForm> f = {{"face", through_the_face}};
    if (zigzag) {
        f.push_back({"portable", through_the_engine<true, engine::runs::decode_portable<true>>});
#if defined(TAZEL_ENGINE_VARINT_VECTOR)
        f.push_back({"vector", through_the_engine<true, engine::runs::decode_vector<true>>});
#endif
    } else {
        f.push_back({"portable", through_the_engine<false, engine::runs::decode_portable<false>>});
#if defined(TAZEL_ENGINE_VARINT_VECTOR)
        f.push_back({"vector", through_the_engine<false, engine::runs::decode_vector<false>>});
#endif
    }
    return f;
}

void expect_same_run(const RunCase &rc) {
    const RunOutcome want = by_single_reads(rc);
    for (const NamedForm &f : forms(rc.zigzag)) EXPECT_EQ(f.run(rc), want) << f.name;
}

void put_varint(Bytes &out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

// A varint of exactly `size` bytes (1 to 10) whose groups are all set but
// for the bits the last byte cannot carry; size 11 and up: that many bytes
// that all continue but the last.
void put_varint_of(Bytes &out, size_t size, uint8_t last) {
    for (size_t k = 1; k < size; ++k) out.push_back(uint8_t(0x80 | ((0x35 + (k - 1) * 11) & 0x7F)));
    out.push_back(last);
}

TEST(CxxVarintRun, EveryLengthAndLimitAtEveryPlaceOfAWindow) {
    SKIP_UNLESS_IT_RUNS_HERE();
    std::mt19937_64 rng(7);
    // The value under test: its length (11: ten bytes that all continue,
    // then one that stops) and its last byte (the tenth's high bits are
    // ignored, bit 0 alone is bit 63).
    struct Target {
        size_t size;
        uint8_t last;
    };
    std::vector<Target> targets;
    for (size_t size = 1; size <= 9; ++size) targets.push_back({size, 0x5B});
    targets.push_back({10, 0x01});
    targets.push_back({10, 0x7E});  // bit 63 clear, the rest ignored
    targets.push_back({10, 0x00});
    targets.push_back({11, 0x01});  // a tenth byte that continues
    targets.push_back({12, 0x01});
    // Where it stands: its index in the run, behind values of one byte, or
    // of one to three bytes (the window steps: sixteen, four, two, one).
    const size_t places[] = {0, 1, 2, 3, 4, 5, 7, 15, 16, 17, 19};
    size_t cases = 0;
    for (const Target &t : targets)
        for (size_t place : places)
            for (bool mixed : {false, true})
                for (size_t after : {size_t(0), size_t(1), size_t(20)}) {
                    Bytes data;
                    for (size_t i = 0; i < place; ++i)
                        put_varint(data, mixed ? rng() % (uint64_t(1) << (7 * (1 + i % 3))) : rng() % 128);
                    put_varint_of(data, t.size, t.last);
                    for (size_t i = 0; i < after; ++i) put_varint(data, mixed ? rng() % 20000 : rng() % 128);
                    // The run asks for every value, and one more than there are.
                    for (size_t extra : {size_t(0), size_t(1)})
                        for (size_t limit = 0; limit <= 11; ++limit)
                            for (bool zigzag : {false, true}) {
                                SCOPED_TRACE(testing::Message() << "size " << t.size << " last " << int(t.last)
                                                                << " at " << place << (mixed ? " mixed" : "")
                                                                << " then " << after << " +" << extra << " limit "
                                                                << limit << (zigzag ? " zigzag" : ""));
                                expect_same_run({data.data(), data.size(), 0, place + 1 + after + extra, limit, zigzag});
                                ++cases;
                            }
                }
    EXPECT_GT(cases, 10000u);
}

TEST(CxxVarintRun, OneByteRunsOfEveryLength) {
    SKIP_UNLESS_IT_RUNS_HERE();
    // Values of one byte, the sixteen-at-once step's, then one of two bytes:
    // every count up to past them, every number of them left for the end.
    Bytes data;
    for (int i = 0; i < 50; ++i) data.push_back(uint8_t(i * 5 % 128));
    put_varint(data, 200);
    for (size_t n = 0; n <= 53; ++n)
        for (bool zigzag : {false, true}) {
            SCOPED_TRACE(testing::Message() << n << " values" << (zigzag ? ", zigzag" : ""));
            expect_same_run({data.data(), data.size(), 0, n, 10, zigzag});
            expect_same_run({data.data(), data.size(), 0, n, 1, zigzag});
            expect_same_run({data.data(), 33, 0, n, 10, zigzag});
        }
}

TEST(CxxVarintRun, CutShortAtEveryByte) {
    SKIP_UNLESS_IT_RUNS_HERE();
    // Forty values of every length, the data cut after each of its bytes,
    // next to a guard page: no decoder may look past the end.
    std::mt19937_64 rng(11);
    Bytes whole;
    std::vector<uint64_t> values;
    for (int i = 0; i < 40; ++i) {
        const unsigned size = 1 + unsigned(i * 7 % 10);
        const uint64_t lo = size == 1 ? 0 : uint64_t(1) << (7 * (size - 1));
        const uint64_t v = size == 10 ? (uint64_t(1) << 63) | rng() : lo + rng() % ((uint64_t(1) << (7 * size)) - lo);
        put_varint(whole, v);
        values.push_back(v);
    }
    for (size_t cut = 0; cut <= whole.size(); ++cut)
        for (size_t limit : {size_t(3), size_t(10)})
            for (bool zigzag : {false, true}) {
                SCOPED_TRACE(testing::Message() << "cut at " << cut << " limit " << limit);
                GuardedBytes g(whole.data(), cut);
                expect_same_run({g.data(), cut, 0, values.size(), limit, zigzag});
            }
}

TEST(CxxVarintRun, RandomStreamsAndBitOffsets) {
    SKIP_UNLESS_IT_RUNS_HERE();
    std::mt19937_64 rng(5);
    for (int round = 0; round < 400; ++round) {
        Bytes data;
        const size_t count = size_t(rng() % 80);
        data.push_back(uint8_t(rng()));  // the byte bits are taken from
        for (size_t i = 0; i < count; ++i) {
            const unsigned kind = unsigned(rng() % 8);
            if (kind < 4) put_varint(data, rng() % 128);
            else if (kind < 7) put_varint(data, rng() >> (rng() % 64));
            else put_varint_of(data, 1 + rng() % 12, uint8_t(rng() & 0x7F));
        }
        const int taken = int(rng() % 8);
        const size_t limit = size_t(rng() % 12);
        SCOPED_TRACE(testing::Message() << "round " << round);
        if (taken == 0) data.erase(data.begin());
        expect_same_run({data.data(), data.size(), taken, count + size_t(rng() % 2), limit, bool(rng() % 2)});
    }
}

TEST(CxxVarintRun, NullAndEmpty) {
    const Bytes data = hex("AC 02 05");
    tazel::reader r = tazel::reader::open(data, TAZEL_BIG_ENDIAN).value();
    ASSERT_TRUE(r.read_bits(2));
    EXPECT_EQ(r.read_leb128_run(nullptr, 1).status(), TAZEL_INVALID_ARG);
    EXPECT_EQ(r.read_zigzag_run(nullptr, 2).status(), TAZEL_INVALID_ARG);
    EXPECT_EQ(r.last_error(), TAZEL_OK);  // refusals of the arguments record nothing
    // An empty run aligns, as a read of nothing does.
    const tazel::fields_status none = r.read_leb128_run(nullptr, 0);
    EXPECT_EQ(none.status(), TAZEL_OK);
    EXPECT_EQ(none.fields_read(), 0u);
    EXPECT_EQ(r.tell(), 1u);
    uint64_t v[3] = {9, 9, 9};
    const tazel::fields_status three = r.read_leb128_run(v, 3);  // 02 05, then the end
    EXPECT_EQ(three, TAZEL_EOF);
    EXPECT_EQ(three.fields_read(), 2u);
    EXPECT_EQ(v[0], 2u);
    EXPECT_EQ(v[1], 5u);
    EXPECT_EQ(v[2], 9u);
    EXPECT_EQ(r.tell(), 1u);
    ASSERT_EQ(r.seek(0), TAZEL_OK);
    const tazel::fields_status both = r.read_leb128_run(v, 2);
    ASSERT_EQ(both, TAZEL_OK);
    EXPECT_EQ(both.fields_read(), 2u);
    EXPECT_EQ(v[0], 300u);
    EXPECT_EQ(v[1], 5u);
    EXPECT_EQ(r.tell(), 3u);
}

// Writes: what a loop of single writes makes, byte for byte.
TEST(CxxVarintRun, WritesWhatSingleWritesWrite) {
    std::mt19937_64 rng(3);
    for (int round = 0; round < 200; ++round) {
        const size_t n = size_t(rng() % 70);
        std::vector<uint64_t> u(n);
        std::vector<int64_t> s(n);
        const bool small = round % 3 == 0;
        for (size_t i = 0; i < n; ++i) {
            u[i] = small ? rng() % 128 : rng() >> (rng() % 64);
            s[i] = small ? int64_t(rng() % 128) - 64 : int64_t(rng()) >> (rng() % 64);
        }
        auto w = tazel::writer::open(TAZEL_LITTLE_ENDIAN, 1 + rng() % 40).value();
        tazel_writer *c = tazelw_open(1, TAZEL_LITTLE_ENDIAN);
        ASSERT_EQ(w.write_leb128_run(u.data(), n), TAZEL_OK);
        ASSERT_EQ(w.write_zigzag_run(s.data(), n), TAZEL_OK);
        for (uint64_t v : u) ASSERT_EQ(tazelw_leb128(c, v), TAZEL_OK);
        for (int64_t v : s) ASSERT_EQ(tazelw_leb128(c, tazel::zigzag_encode(v)), TAZEL_OK);
        ASSERT_EQ(w.size(), tazelw_len(c));
        EXPECT_EQ(memcmp(w.bytes().data(), tazelw_data(c), w.size()), 0);
        EXPECT_EQ(w.last_error(), TAZEL_OK);
        tazelw_close(c);
        // And back, by the runs.
        tazel::reader r = tazel::reader::open(w.bytes().data(), w.size(), TAZEL_BIG_ENDIAN).value();
        std::vector<uint64_t> u2(n);
        std::vector<int64_t> s2(n);
        ASSERT_EQ(r.read_leb128_run(u2.data(), n), TAZEL_OK);
        ASSERT_EQ(r.read_zigzag_run(s2.data(), n), TAZEL_OK);
        EXPECT_EQ(u2, u);
        EXPECT_EQ(s2, s);
    }
    tazel::writer empty;
    const uint64_t one = 1;
    EXPECT_EQ(empty.write_leb128_run(&one, 1), TAZEL_INVALID_ARG);
    auto w = tazel::writer::open(TAZEL_BIG_ENDIAN).value();
    EXPECT_EQ(w.write_leb128_run(nullptr, 1), TAZEL_INVALID_ARG);
    EXPECT_EQ(w.write_zigzag_run(nullptr, 0), TAZEL_OK);
    EXPECT_EQ(w.size(), 0u);
}

// After bit fields a bulk write lands where single writes land: past the
// byte the bits began, whose free bits stay padding, so the next field
// starts a byte of its own.  A bulk write of nothing is a byte write of
// nothing: the byte stays open to the next field.
TEST(CxxBulkWrite, FollowsBitFieldsAsSingleWritesDo) {
    static const uint16_t halves[3] = {0x0102, 0x0304, 0x0506};
    static const uint64_t values[3] = {1, 300, uint64_t(1) << 40};
    static const int64_t signed_values[2] = {-1, 70};
    using Write = tazel_status (*)(tazel::writer &);
    struct Row {
        const char *name;
        Write bulk, single;
    };
    const Row rows[] = {
        {"array", [](tazel::writer &w) { return w.write_array(halves, 3); },
         [](tazel::writer &w) {
             for (uint16_t h : halves)
                 if (w.write<uint16_t>(h) != TAZEL_OK) return TAZEL_OOM;
             return TAZEL_OK;
         }},
        {"array per call", [](tazel::writer &w) { return w.write_array(halves, 3, TAZEL_LITTLE_ENDIAN); },
         [](tazel::writer &w) {
             for (uint16_t h : halves)
                 if (w.write<uint16_t>(h, TAZEL_LITTLE_ENDIAN) != TAZEL_OK) return TAZEL_OOM;
             return TAZEL_OK;
         }},
        {"varint run", [](tazel::writer &w) { return w.write_leb128_run(values, 3); },
         [](tazel::writer &w) {
             for (uint64_t v : values)
                 if (w.write_leb128(v) != TAZEL_OK) return TAZEL_OOM;
             return TAZEL_OK;
         }},
        {"zigzag run", [](tazel::writer &w) { return w.write_zigzag_run(signed_values, 2); },
         [](tazel::writer &w) {
             for (int64_t v : signed_values)
                 if (w.write_leb128(tazel::zigzag_encode(v)) != TAZEL_OK) return TAZEL_OOM;
             return TAZEL_OK;
         }},
        {"empty array", [](tazel::writer &w) { return w.write_array(halves, 0); },
         [](tazel::writer &w) { return w.write_bytes(halves, 0); }},
        {"empty run", [](tazel::writer &w) { return w.write_leb128_run(values, 0); },
         [](tazel::writer &w) { return w.write_bytes(values, 0); }},
    };
    for (const Row &row : rows)
        for (int before : {3, 8, 13}) {
            SCOPED_TRACE(testing::Message() << row.name << " after " << before << " bits");
            auto bulk = tazel::writer::open(TAZEL_BIG_ENDIAN, 1).value();
            auto single = tazel::writer::open(TAZEL_BIG_ENDIAN, 1).value();
            for (auto [w, write] : {std::pair{&bulk, row.bulk}, std::pair{&single, row.single}}) {
                ASSERT_EQ(w->write_bits(1, before), TAZEL_OK);
                ASSERT_EQ(write(*w), TAZEL_OK);
                ASSERT_EQ(w->write_bits(5, 3), TAZEL_OK);
            }
            EXPECT_EQ(bulk.bit_size(), single.bit_size());
            ASSERT_EQ(bulk.size(), single.size());
            EXPECT_EQ(memcmp(bulk.bytes().data(), single.bytes().data(), bulk.size()), 0);
        }
}

}  // namespace
